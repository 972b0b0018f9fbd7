// Archives written by the system, read back for the tests: the entries as
// the system's own zip reader gives them, how minizip says each is stored,
// and Info-ZIP's "unzip -t" verdict on the whole file; and plain archives
// written with minizip for the system to read.
#pragma once

#include "platform/proc/process.h"
#include "support/documents/unzip.h"

#include <gtest/gtest.h>
#include <unzip.h>
#include <zip.h>

#include <string>
#include <utility>
#include <vector>

struct ZipItem {
    std::string name;
    std::string data;
    int method = -1;             // 0 stored, 8 deflated
    unsigned long dos_date = 0;  // DOS date in the upper 16 bits, time in the lower
};

// The entries in archive order; an archive that does not read fails the
// test and gives what was read.
inline std::vector<ZipItem> ReadZip(const std::string& path)
{
    std::vector<ZipItem> items;
    HZIP hz = OpenZipFile(path, nullptr);
    if (!hz) {
        ADD_FAILURE() << "not a zip archive: " << path;
        return items;
    }
    sZIPENTRY count;
    EXPECT_EQ(GetZipItem(hz, -1, &count), 0u);
    for (int i = 0; i < count.Index; ++i) {
        sZIPENTRY e;
        EXPECT_EQ(GetZipItem(hz, i, &e), 0u);
        ZipItem item;
        item.name = e.Name;
        item.data.resize(static_cast<std::size_t>(e.UncompressedSize));
        EXPECT_EQ(UnzipItem(hz, i, item.data.data(), static_cast<unsigned>(item.data.size())), 0u) << e.Name;
        items.push_back(std::move(item));
    }
    CloseZip(hz);

    unzFile uf = unzOpen64(path.c_str());
    if (!uf) {
        ADD_FAILURE() << "minizip cannot open " << path;
        return items;
    }
    std::size_t i = 0;
    for (int rc = unzGoToFirstFile(uf); rc == UNZ_OK && i < items.size(); rc = unzGoToNextFile(uf), ++i) {
        unz_file_info64 info;
        unzGetCurrentFileInfo64(uf, &info, nullptr, 0, nullptr, 0, nullptr, 0);
        items[i].method = static_cast<int>(info.compression_method);
        items[i].dos_date = info.dosDate;
    }
    unzClose(uf);
    return items;
}

inline std::vector<std::string> ZipNames(const std::string& path)
{
    std::vector<std::string> names;
    for (const ZipItem& item : ReadZip(path))
        names.push_back(item.name);
    return names;
}

// Info-ZIP's test of every entry ("unzip -tqq"): true when it finds no
// fault; its output goes to *output.
inline bool UnzipTestOk(const std::string& path, std::string* output = nullptr)
{
    platform::Process unzip;
    platform::ProcessOptions options;
    options.Stdout = platform::StdStream::Pipe;
    options.Stderr = platform::StdStream::Stdout;
    if (unzip.Start({"unzip", "-tqq", path}, options) != 0) {
        ADD_FAILURE() << "unzip (Debian package unzip) cannot be started";
        return false;
    }
    std::string text;
    unzip.ReadToEnd(&text, nullptr, 30000);
    unzip.Wait(30000);
    if (output)
        *output = text;
    return unzip.ExitCode() == 0;
}

// An archive of the entries (name, data), each deflated, written with
// minizip; a step that fails fails the test.
inline void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    for (const auto& [name, data] : entries) {
        zip_fileinfo zi{};
        ASSERT_EQ(zipOpenNewFileInZip64(zf, name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zf, data.data(), static_cast<unsigned>(data.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}
