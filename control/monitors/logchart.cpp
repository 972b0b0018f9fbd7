/*
 * Turns the lines of a day log into two results: counts of documents per interval, drawn as bars,
 * and a table of start and end times per document number. Both passes go once over the lines in
 * log order, sort each by its type letter and the lead of its message, and read the number that
 * follows a fixed piece of text. Compute has to run before Draw, which takes the interval count,
 * the bar heights and the scale from what Compute left in the object. PairTimes depends on the
 * order too: a printed line only completes an entry that an earlier line made.
 */
#include "control/monitors/logchart.h"

#include "platform/base/text.h"
#include "support/environ/logtexts.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

bool StartsWith(const std::string& text, const char* lead)
{
    // Searching backwards from position 0 can match only at the very start, so the rest of a long
    // message is not scanned.
    return text.rfind(lead, 0) == 0;
}

bool IsType(const cLOGINFO& line, char letter)
{
    return platform::AnsiSameText(line.TypeText, std::string(1, letter));
}

// The integer at text[at] (leading blanks skipped); 0 when there are no
// digits.
int NumberAt(const std::string& text, std::size_t at)
{
    if (at >= text.size())
        return 0;
    // atoi stops at the first character that is not a digit, so "123, abc" gives 123.
    return std::atoi(text.c_str() + at);
}

// The position right after the file-name lead that follows a folder
// separator ("/" here, "\" in logs copied from the system's first home).
std::size_t AfterFileLead(const std::string& message, const char* lead)
{
    const std::string name(lead);
    // An occurrence without a separator before it is passed over and the search goes on one
    // character later, so the same letters elsewhere in the message do not count as a file name.
    for (std::size_t at = message.find(name); at != std::string::npos; at = message.find(name, at + 1))
        if (at > 0 && (message[at - 1] == '/' || message[at - 1] == '\\'))
            return at + name.size();
    return std::string::npos;
}

} // namespace

int StoredNumberOf(const cLOGINFO& line)
{
    if (!IsType(line, 'L') || !StartsWith(line.MessageText, kLogJobStoredLead))
        return 0;
    // sizeof counts the closing null too, hence the minus one. This holds only while the lead is
    // declared as a char array, not as a pointer.
    return NumberAt(line.MessageText, sizeof kLogJobStoredLead - 1);
}

int BatchNumberOf(const cLOGINFO& line)
{
    if (!IsType(line, 'X') || !StartsWith(line.MessageText, kLogBatchLead))
        return 0;
    const std::size_t at = AfterFileLead(line.MessageText, kSpoolFileLead);
    return at == std::string::npos ? 0 : NumberAt(line.MessageText, at);
}

int cCHART::BucketOf(const std::string& time_text, int bucket_count)
{
    int h = 0, m = 0;
    const int read = std::sscanf(time_text.c_str(), "%d:%d", &h, &m);
    // A bad hour discards the minutes as well, so "25:40" falls into interval 0, while a bad
    // minute keeps its hour: "7:75" counts as 7:00. Empty text makes sscanf return a negative
    // number and lands here too.
    if (read < 1 || h < 0 || h > 23)
        h = 0, m = 0;
    if (read < 2 || m < 0 || m > 59)
        m = 0;
    // "13:45" gives 13 of 24, 2 * 13 + 1 = 27 of 48, and 6 * 13 + 4 = 82 of 144. Any count other
    // than 24 and 48 is treated as 144.
    switch (bucket_count) {
    case 24:
        return h;
    case 48:
        return 2 * h + m / 30;
    default:
        return 6 * h + m / 10;
    }
}

int cCHART::Compute(const std::deque<cLOGINFO>& lines, int bucket_count)
{
    BucketCount = bucket_count;
    BucketCounts.clear();
    std::set<int> numbers;
    for (const cLOGINFO& line : lines) {
        if (IsType(line, 'L') && StartsWith(line.MessageText, kLogJobStoredLead)) {
            const int number = StoredNumberOf(line);
            if (number == 0)
                continue;
            // The result of the insert is ignored here, so a repeated number still raises its bar.
            // Two listener lines for number 7 add 2 to the bars but 1 to the returned total.
            numbers.insert(number);
        } else if (IsType(line, 'X') && StartsWith(line.MessageText, kLogBatchLead)) {
            const std::size_t at = AfterFileLead(line.MessageText, kSpoolFileLead);
            if (at == std::string::npos)
                continue;
            // The insert doubles as the test: it fails when an earlier line already brought this
            // number, and the document is not counted again.
            if (!numbers.insert(NumberAt(line.MessageText, at)).second)
                continue;
        } else {
            continue;
        }
        ++BucketCounts[BucketOf(line.TimeText, BucketCount)];
    }
    return static_cast<int>(numbers.size());
}

void cCHART::Draw(QImage& image)
{
    // The skipped request leaves the image untouched, so the caller must not show it.
    if (!IsArmed) {
        IsArmed = true;
        return;
    }
    // Stays 0 when nothing was counted; the bars are then skipped, which also avoids dividing by
    // zero below.
    int max = 0;
    for (const auto& [bucket, count] : BucketCounts)
        max = std::max(max, count);
    const int W = image.width();
    const int H = image.height();
    QPainter painter(&image);
    QFont font = painter.font();
    font.setPointSize(9);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int tw = metrics.horizontalAdvance(QString::number(max));
    const int th = metrics.height();
    // The left margin fits the widest scale number plus a 5 pixel tick, the bottom margin one line
    // of text plus the same tick.
    const int L = tw + 5;
    const int B = th + 5;

    painter.fillRect(0, 0, W, H, QColor(0xf0, 0xf0, 0xf0));
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(L, 0, L, H - B);
    painter.drawLine(L, H - B, W, H - B);

    // The value scale.
    painter.setBackgroundMode(Qt::TransparentMode);
    if (th > 0 && H - B > 0) {
        for (int s = 0; s <= (H - B) / (2 * th); ++s) {
            const int y = H - B - 2 * th * s;
            painter.setPen(Qt::black);
            painter.drawLine(tw, y, tw + 5, y);
            // With th 15, a plot height of 300 and a max of 10, the mark s = 5 lies 150 pixels up
            // and reads 150 / 300 * 10 = 5.
            const int value = static_cast<int>(std::floor(2.0 * th * s / (H - B) * max));
            const QString text = QString::number(value);
            painter.setPen(Qt::blue);
            painter.drawText(QRect(0, y, tw, th), Qt::AlignRight | Qt::AlignTop, text);
        }
    }

    // The bars.
    painter.setPen(Qt::black);
    painter.setBrush(Qt::green);
    // Two pixels are left as a gap: 480 pixels for 48 intervals give 10 - 2 = 8. On an image too
    // narrow for that, no bars are drawn.
    const int w = (W - L) / BucketCount - 2;
    if (max > 0 && w > 0) {
        for (const auto& [bucket, count] : BucketCounts) {
            // Multiplying before dividing keeps the rounding from adding up across the day, so
            // bars stay in line with the hour labels.
            const int x = bucket * (W - L) / BucketCount + L;
            const int top = H - B - count * (H - B) / max;
            painter.drawRect(QRect(QPoint(x, top), QPoint(x + w, H - B)));
        }
    }

    // The hour labels, whatever the number of intervals.
    painter.setBrush(Qt::NoBrush);
    for (int j = 0; j < 24; ++j) {
        const int x = (W - L) * j / 24 + L;
        painter.setPen(Qt::black);
        painter.drawLine(x, H - B, x, H - B + 5);
        painter.setPen(Qt::blue);
        painter.drawText(QRect(x, H - B + 5, W / 24, B - 5), Qt::AlignLeft | Qt::AlignTop,
                         QString::number(j));
    }
}

double SecondsOf(const std::string& time_text)
{
    int h = 0, m = 0, s = 0, f = 0;
    // Fields that cannot be read keep their 0. The fraction is taken as whole thousandths:
    // "01:02:03.250" gives 3723.25.
    std::sscanf(time_text.c_str(), "%d:%d:%d.%d", &h, &m, &s, &f);
    return h * 3600.0 + m * 60.0 + s + f * 0.001;
}

std::string FormatElapsed(const std::string& start_text, double end_seconds)
{
    double elapsed = end_seconds - SecondsOf(start_text);
    // Printed after midnight: the end lies on the next day.
    if (elapsed < 0)
        elapsed += 24 * 3600.0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3lf sec", elapsed);
    return buffer;
}

std::string ElapsedText(const cTIMEX& entry, int copy)
{
    const double end = copy == 1 ? entry.EndSeconds1 : entry.EndSeconds2;
    return end == 0 ? std::string() : FormatElapsed(entry.StartText, end);
}

std::map<int, cTIMEX> PairTimes(const std::deque<cLOGINFO>& lines)
{
    std::map<int, cTIMEX> table;
    for (const cLOGINFO& line : lines) {
        const std::string& message = line.MessageText;
        if (IsType(line, 'L') && StartsWith(message, kLogJobStoredLead)) {
            // A listener line replaces an existing entry whole, so a number used again starts over
            // with its new time and no end times.
            if (const int number = StoredNumberOf(line))
                table[number] = cTIMEX{line.TimeText};
        } else if (IsType(line, 'X') && StartsWith(message, kLogBatchLead)) {
            const std::size_t at = AfterFileLead(message, kSpoolFileLead);
            if (at == std::string::npos)
                continue;
            // try_emplace leaves an existing entry alone, so the listener's earlier time stays the
            // start.
            table.try_emplace(NumberAt(message, at), cTIMEX{line.TimeText});
        } else if (IsType(line, 'X') && StartsWith(message, kLogPrintedLead)) {
            const std::size_t at = AfterFileLead(message, kWorkingFileLead);
            if (at == std::string::npos)
                continue;
            const std::size_t dot = message.find('.', at);
            if (dot == std::string::npos)
                continue;
            auto entry = table.find(NumberAt(message, at));
            if (entry == table.end())
                continue;
            // Everything from the first dot after the number is compared, so the message must end
            // with the extension to count.
            const std::string ext = message.substr(dot);
            if (ext == ".tx1")
                entry->second.EndSeconds1 = SecondsOf(line.TimeText);
            else if (ext == ".tx2")
                entry->second.EndSeconds2 = SecondsOf(line.TimeText);
        }
    }
    return table;
}
