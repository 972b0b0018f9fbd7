// Blobs through the database layer and back out with SaveBlobToFile and
// SaveBlobToStream, on the MariaDB server of the test services.
#include "support/documents/blobsave.h"

#include "platform/base/text.h"
#include "support/tests/db_testutil.h"

#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace {

// A small PDF whose stream holds every byte value, twice.
std::string PdfWithEveryByte()
{
    // The values rise from 0 to 255 in the first round and fall back to 0 in the second, 512 bytes
    // in all, so each value is met twice with other neighbours.
    std::string bytes;
    for (int round = 0; round < 2; ++round)
        for (int c = 0; c < 256; ++c)
            bytes += static_cast<char>(round ? 255 - c : c);
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Length " + std::to_string(bytes.size()) +
                      " >>\nstream\n";
    // Appended as a std::string, by its length: the first byte is zero, and a C string would end
    // there.
    pdf += bytes;
    pdf += "\nendstream\nendobj\ntrailer\n<< >>\n%%EOF\n";
    return pdf;
}

class Blobs : public DbWorkerTest {
protected:
    void SetUp() override
    {
        DbWorkerTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before Db() is used.
        if (HasFatalFailure())
            return;
        Db().Run("CREATE TABLE docs (id INT PRIMARY KEY, PDFOUT LONGBLOB, TEXTIN LONGTEXT)");
        conn_ = Db().Connect();
    }
    void TearDown() override
    {
        // The connection goes before the base class takes down what it stands on.
        conn_.reset();
        DbWorkerTest::TearDown();
    }
    std::unique_ptr<platform::TADOConnection> conn_;
};

} // namespace

TEST_F(Blobs, PdfWithEveryByteValueComesBackByteForByte)
{
    const std::string pdf = PdfWithEveryByte();
    const std::string in = scratch_ / "in.pdf";
    WriteFileText(in, pdf);

    platform::TADOQuery ins(conn_.get());
    ins.SetSQL("INSERT INTO docs (id, PDFOUT) VALUES (1, :PDFOUT)");
    ins.Parameters().ParamByName("PDFOUT").LoadFromFile(in, platform::ftBlob);
    ASSERT_EQ(ins.ExecSQL(), 1);
    // LENGTH counts bytes, not characters, so it can be compared with pdf.size().
    EXPECT_EQ(Db().Scalar("SELECT LENGTH(PDFOUT) FROM docs"), std::to_string(pdf.size()));

    platform::TADOQuery q(conn_.get());
    q.SetSQL("SELECT PDFOUT FROM docs WHERE id=1");
    q.Open();
    ASSERT_FALSE(q.Eof());
    std::string error;
    const std::string out = scratch_ / "out.pdf";
    ASSERT_TRUE(SaveBlobToFile(q.FieldByName("PDFOUT"), out, error)) << error;
    EXPECT_TRUE(ReadFileText(out) == pdf) << "the file differs from the PDF that went in";

    platform::TMemoryStream stream;
    // The old content must be replaced, not appended to: the comparison below would otherwise find
    // "old" before the PDF.
    stream.Write("old", 3);
    ASSERT_TRUE(SaveBlobToStream(q.FieldByName("PDFOUT"), stream, error)) << error;
    EXPECT_TRUE(stream.AsString() == pdf);

    // A file that cannot be made: false and the reason.
    EXPECT_FALSE(SaveBlobToFile(q.FieldByName("PDFOUT"), scratch_ / "no/such/folder/x.pdf", error));
    EXPECT_THAT(error, HasSubstr("no/such/folder/x.pdf"));
}

TEST_F(Blobs, TextFieldIsSavedUpToItsFirstZero)
{
    platform::TADOQuery ins(conn_.get());
    ins.SetSQL("INSERT INTO docs (id, TEXTIN) VALUES (2, :T)");
    // The length 5 is given because the literal starts with its zero; without it the appended
    // string would be empty and the test would have no zero to stop at.
    ins.Parameters().ParamByName("T").SetString(platform::G("Τιμολόγιο") + std::string("\0tail", 5));
    ins.ExecSQL();
    platform::TADOQuery q(conn_.get());
    // The INSERT named no PDFOUT, so that column is NULL in this row.
    q.SetSQL("SELECT TEXTIN, PDFOUT FROM docs WHERE id=2");
    q.Open();
    std::string error;
    platform::TMemoryStream stream;
    ASSERT_TRUE(SaveBlobToStream(q.FieldByName("TEXTIN"), stream, error)) << error;
    EXPECT_EQ(stream.AsString(), platform::G("Τιμολόγιο"));
    // A NULL blob gives an empty file.
    const std::string out = scratch_ / "null.bin";
    ASSERT_TRUE(SaveBlobToFile(q.FieldByName("PDFOUT"), out, error)) << error;
    EXPECT_EQ(ReadFileText(out), "");
}
