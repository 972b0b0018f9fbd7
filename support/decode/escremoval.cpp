#include "support/decode/escremoval.h"

#include "support/decode/esccontrol.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

constexpr std::size_t NONE = static_cast<std::size_t>(-1);

// The data with its deleted bytes, one bit per byte.
class Survivors {
public:
    explicit Survivors(std::string_view data) : d_(data.data()), n_(data.size()) {}

    std::size_t Size() const { return n_; }
    unsigned char At(std::size_t i) const { return static_cast<unsigned char>(d_[i]); }
    const char* Data() const { return d_; }
    bool Dead(std::size_t i) const { return !dead_.empty() && (dead_[i >> 6] >> (i & 63) & 1u); }

    void Prefetch(std::size_t i) const
    {
        __builtin_prefetch(d_ + i);
        if (!dead_.empty())
            __builtin_prefetch(&dead_[i >> 6]);
    }

    // The first byte at or after i that is alive; the size when none.
    std::size_t NextAlive(std::size_t i) const { return Next(i, true); }
    // The first byte at or after i that is deleted; the size when none.
    std::size_t NextDead(std::size_t i) const { return Next(i, false); }

    // The last byte before i and not before low that is alive; NONE when
    // there is none.
    std::size_t PrevAlive(std::size_t i, std::size_t low) const
    {
        if (dead_.empty())
            return i > low ? i - 1 : NONE;
        while (i > low) {
            const std::size_t j = i - 1;
            std::uint64_t alive = ~dead_[j >> 6] & (~std::uint64_t{0} >> (63 - (j & 63)));
            if (alive) {
                const std::size_t at = (j & ~std::size_t{63}) + 63 - static_cast<std::size_t>(std::countl_zero(alive));
                return at >= low ? at : NONE;
            }
            i = j & ~std::size_t{63};
        }
        return NONE;
    }

    // Deletes the alive bytes from p (alive) on, up to count of them or up
    // to (not including) position stop, whichever comes first. Returns the
    // position after the last byte deleted.
    std::size_t Delete(std::size_t p, std::size_t count, std::size_t stop)
    {
        if (dead_.empty())
            dead_.assign(n_ / 64 + 1, 0);
        std::size_t i = p;
        std::size_t end = p;
        while (count > 0 && i < stop && i < n_) {
            dead_[i >> 6] |= std::uint64_t{1} << (i & 63);
            end = i + 1;
            --count;
            i = NextAlive(i + 1);
        }
        return end;
    }

private:
    std::size_t Next(std::size_t i, bool alive) const
    {
        if (i >= n_)
            return n_;
        if (dead_.empty())
            return alive ? i : n_;
        std::size_t w = i >> 6;
        std::uint64_t bits = (alive ? ~dead_[w] : dead_[w]) & (~std::uint64_t{0} << (i & 63));
        while (!bits) {
            if (++w >= dead_.size())
                return n_;
            bits = alive ? ~dead_[w] : dead_[w];
        }
        const std::size_t at = (w << 6) + static_cast<std::size_t>(std::countr_zero(bits));
        return at < n_ ? at : n_;
    }

    const char* d_;
    std::size_t n_;
    std::vector<std::uint64_t> dead_;
};

// Where the rules' sequences may start. Sequences of one byte: every
// position of that byte. Longer ones: every position whose byte and next
// alive byte are the sequence's first two, kept by that pair; positions in
// the original order come from one scan, pairs that deletions bring
// together are added as they form. Entries go stale when bytes are deleted;
// each is checked when it is used.
class Candidates {
public:
    Candidates(Survivors& data, const std::vector<std::string>& plain, const std::vector<EscPrm>& fixed,
               const std::vector<EscPrm>& variable)
        : data_(data), pair_slot_(65536, -1)
    {
        auto want = [&](const std::string& seq) {
            if (seq.size() < 2)
                return;
            const unsigned key = Key(static_cast<unsigned char>(seq[0]), static_cast<unsigned char>(seq[1]));
            if (pair_slot_[key] < 0) {
                pair_slot_[key] = static_cast<int>(original_.size());
                original_.emplace_back();
                joined_.emplace_back();
                first_[static_cast<unsigned char>(seq[0])] = true;
            }
        };
        for (const auto& s : plain)
            want(s);
        for (const auto& e : fixed)
            want(e.Seq);
        for (const auto& e : variable)
            want(e.Seq);

        const std::size_t n = data_.Size();
        for (int b = 0; b < 256; ++b) {
            if (!first_[b])
                continue;
            const auto b0 = static_cast<unsigned char>(b);
            EachPosition(b0, [&](std::size_t pos) {
                if (pos + 1 < n) {
                    const int slot = pair_slot_[Key(b0, data_.At(pos + 1))];
                    if (slot >= 0)
                        original_[static_cast<std::size_t>(slot)].push_back(pos);
                }
            });
        }
    }

    // The positions where seq may start, in increasing order (a position
    // may come twice; the caller skips what lies behind its search).
    std::vector<std::size_t> For(const std::string& seq)
    {
        const unsigned char b0 = static_cast<unsigned char>(seq[0]);
        if (seq.size() == 1)
            return Positions(b0);
        const auto slot = static_cast<std::size_t>(pair_slot_[Key(b0, static_cast<unsigned char>(seq[1]))]);
        std::vector<std::size_t> joined = joined_[slot];
        std::sort(joined.begin(), joined.end());
        std::vector<std::size_t> all;
        all.reserve(original_[slot].size() + joined.size());
        std::merge(original_[slot].begin(), original_[slot].end(), joined.begin(), joined.end(),
                   std::back_inserter(all));
        return all;
    }

    // A deletion made the alive byte at left the neighbour of the one at
    // right.
    void Joined(std::size_t left, std::size_t right)
    {
        const int slot = pair_slot_[Key(data_.At(left), data_.At(right))];
        if (slot >= 0)
            joined_[static_cast<std::size_t>(slot)].push_back(left);
    }

private:
    static unsigned Key(unsigned char a, unsigned char b) { return (static_cast<unsigned>(a) << 8) | b; }

    // Calls f with every position of byte b in the original data, in order.
    template <class F>
    void EachPosition(unsigned char b, F f) const
    {
        const char* d = data_.Data();
        const char* end = d + data_.Size();
        const char* p = d;
        while (p < end && (p = static_cast<const char*>(std::memchr(p, b, static_cast<std::size_t>(end - p))))) {
            f(static_cast<std::size_t>(p - d));
            ++p;
        }
    }

    std::vector<std::size_t> Positions(unsigned char b) const
    {
        std::vector<std::size_t> out;
        EachPosition(b, [&out](std::size_t pos) { out.push_back(pos); });
        return out;
    }

    Survivors& data_;
    std::vector<int> pair_slot_;
    bool first_[256] = {};
    std::vector<std::vector<std::size_t>> original_;
    std::vector<std::vector<std::size_t>> joined_;
};

// How many bytes one occurrence takes out. Given the position of the
// sequence's last byte, it answers the count of alive bytes from the
// sequence's first byte on and the position before which they end (the
// size of the data when only the count limits them); a count of 0 leaves
// the occurrence in place.
struct Stretch {
    std::size_t count;
    std::size_t stop;
};

class RuleRunner {
public:
    static constexpr std::size_t kLookAhead = 32;

    RuleRunner(Survivors& data, Candidates& candidates) : data_(data), candidates_(candidates) {}

    template <class Measure>
    void Run(const std::string& seq, Measure measure)
    {
        if (seq.empty())
            return;
        const std::size_t n = data_.Size();
        std::size_t search = 0; // where the search goes on
        // The previous deletion of this pass: where it ended and the alive
        // byte before it. Bytes are only ever deleted ahead of the search,
        // so the alive byte before a deletion lies after the previous one's
        // end or is the one before that.
        std::size_t last_end = 0;
        std::size_t last_before = NONE;
        const std::vector<std::size_t> places = candidates_.For(seq);
        for (std::size_t k = 0; k < places.size(); ++k) {
            // The places lie far apart in a large file: ask for the bytes
            // of a later one while this one is looked at.
            if (k + kLookAhead < places.size())
                data_.Prefetch(places[k + kLookAhead]);
            const std::size_t p = places[k];
            if (p < search || data_.Dead(p))
                continue;
            std::size_t last = Match(seq, p);
            if (last == NONE) {
                search = p + 1;
                continue;
            }
            const Stretch s = measure(p, last);
            if (s.count == 0) {
                search = p + 1;
                continue;
            }
            std::size_t before = data_.PrevAlive(p, last_end);
            if (before == NONE)
                before = last_before;
            search = data_.Delete(p, s.count, s.stop);
            last_end = search;
            last_before = before;
            const std::size_t after = data_.NextAlive(search);
            if (before != NONE && after < n)
                candidates_.Joined(before, after);
        }
    }

    Survivors& Data() { return data_; }

private:
    // The position of the sequence's last byte when it stands, through
    // alive bytes, at p; NONE otherwise.
    std::size_t Match(const std::string& seq, std::size_t p)
    {
        std::size_t q = p;
        for (std::size_t k = 1; k < seq.size(); ++k) {
            q = data_.NextAlive(q + 1);
            if (q >= data_.Size() || data_.At(q) != static_cast<unsigned char>(seq[k]))
                return NONE;
        }
        return q;
    }

    Survivors& data_;
    Candidates& candidates_;
};

void RunVariable(RuleRunner& runner, const EscPrm& rule)
{
    Survivors& data = runner.Data();
    const std::size_t n = data.Size();
    const std::size_t len = rule.Seq.size();
    const unsigned char check = static_cast<unsigned char>(rule.Prm & 0xFF);
    if (rule.LenByte) {
        runner.Run(rule.Seq, [&](std::size_t, std::size_t last) -> Stretch {
            // The length byte and the check byte must both be there; the
            // length counts the length byte itself.
            const std::size_t length_at = data.NextAlive(last + 1);
            if (length_at >= n)
                return {0, n};
            const std::size_t check_at = data.NextAlive(length_at + 1);
            if (check_at >= n || data.At(check_at) != check)
                return {0, n};
            return {len + data.At(length_at), n};
        });
        return;
    }
    // Up to the terminator, which stays. A terminator missing after some
    // position is missing after every later one.
    std::size_t missing_from = NONE;
    runner.Run(rule.Seq, [&](std::size_t, std::size_t last) -> Stretch {
        std::size_t from = last + 1;
        if (from >= n || from >= missing_from)
            return {0, n};
        for (;;) {
            const void* hit = std::memchr(data.Data() + from, check, n - from);
            if (!hit) {
                missing_from = last + 1;
                return {0, n};
            }
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - data.Data());
            if (!data.Dead(at))
                return {n, at};
            from = at + 1;
        }
    });
}

void RunFixed(RuleRunner& runner, const EscPrm& rule)
{
    const std::size_t count = rule.Seq.size() + static_cast<std::size_t>(rule.Prm);
    const std::size_t n = runner.Data().Size();
    runner.Run(rule.Seq, [&](std::size_t, std::size_t) -> Stretch { return {count, n}; });
}

void RunPlain(RuleRunner& runner, const std::string& seq)
{
    const std::size_t n = runner.Data().Size();
    runner.Run(seq, [&](std::size_t, std::size_t) -> Stretch { return {seq.size(), n}; });
}

// The line-end and control-byte steps over the bytes the rules left, as
// a chain of small stages with one byte of look-ahead each:
//   1. CR LF becomes a line end;
//   2. LF CR (of what stage 1 passed on) becomes a line end;
//   3. with cr_is_newline, a CR that is left becomes a line end;
//   4. control bytes stay, become a blank (EBCDIC NUL) or go; an LF that
//      is left becomes CR LF, and so does every line end.
// The placeholder text the filter parks line ends under never appears:
// a line end travels as its own token. A placeholder text that stands in
// the data is turned into a line end afterwards, as the filter does.
class LineEnds {
public:
    LineEnds(const EscOutput& out, bool drop_cr, bool cr_is_newline, unsigned char type)
        : out_(out), o_(buffer_), cr_is_newline_(cr_is_newline)
    {
        const EscControlBytes cb(type);
        cr_ = cb.cr;
        lf_ = cb.lf;
        blank_ = cb.blank;
        for (int i = 0; i < 256; ++i) {
            const auto b = static_cast<unsigned char>(i);
            action_[b] = cb.Keeps(b, drop_cr) ? KEEP : cb.BecomesBlank(b) ? BLANK : DROP;
            plain_[b] = action_[b] == KEEP && b != cr_ && b != lf_;
        }
    }

    void Feed(const unsigned char* p, std::size_t n)
    {
        // A byte gives at most two, and the stages hold back at most two
        // that give theirs later.
        while (n > 0) {
            const std::ptrdiff_t free = buffer_ + kBuffer - o_;
            if (free < 6) {
                Flush();
                continue;
            }
            const std::size_t room = static_cast<std::size_t>(free - 4) / 2;
            const std::size_t m = n < room ? n : room;
            FeedSome(p, m);
            p += m;
            n -= m;
        }
    }

    // Flushes what the stages hold back, and the output.
    void Finish()
    {
        if (buffer_ + kBuffer - o_ < 4)
            Flush();
        if (cr_pending_) {
            cr_pending_ = false;
            Stage2(cr_);
        }
        if (lf_pending_) {
            lf_pending_ = false;
            Stage3(lf_);
        }
        Flush();
    }

private:
    enum : unsigned char { KEEP, BLANK, DROP };
    static constexpr int LINE_END = 256;
    static constexpr std::size_t kBuffer = 65536;

    void Flush()
    {
        if (o_ != buffer_)
            out_(buffer_, static_cast<std::size_t>(o_ - buffer_));
        o_ = buffer_;
    }

    // Runs of bytes that no stage changes are copied whole; the others go
    // through the stages one at a time.
    void FeedSome(const unsigned char* p, std::size_t n)
    {
        const unsigned char* const end = p + n;
        while (p < end) {
            if (!cr_pending_ && !lf_pending_) {
                const unsigned char* run = p;
                while (run < end && plain_[*run])
                    ++run;
                std::memcpy(o_, p, static_cast<std::size_t>(run - p));
                o_ += run - p;
                p = run;
                if (p == end)
                    break;
            }
            Stage1(*p++);
        }
    }

    void Stage1(int c)
    {
        if (cr_pending_) {
            cr_pending_ = false;
            if (c == lf_) {
                Stage2(LINE_END);
                return;
            }
            Stage2(cr_);
        }
        if (c == cr_) {
            cr_pending_ = true;
            return;
        }
        Stage2(c);
    }

    void Stage2(int c)
    {
        if (lf_pending_) {
            lf_pending_ = false;
            if (c == cr_) {
                Stage3(LINE_END);
                return;
            }
            Stage3(lf_);
        }
        if (c == lf_) {
            lf_pending_ = true;
            return;
        }
        Stage3(c);
    }

    void Stage3(int c)
    {
        if (c == cr_ && cr_is_newline_)
            c = LINE_END;
        if (c == LINE_END || c == lf_) {
            *o_++ = static_cast<char>(cr_);
            *o_++ = static_cast<char>(lf_);
            return;
        }
        switch (action_[c]) {
        case KEEP: *o_++ = static_cast<char>(c); break;
        case BLANK: *o_++ = static_cast<char>(blank_); break;
        default: break;
        }
    }

    const EscOutput& out_;
    char buffer_[kBuffer];
    char* o_;
    bool cr_is_newline_;
    bool cr_pending_ = false;
    bool lf_pending_ = false;
    unsigned char cr_, lf_, blank_;
    unsigned char action_[256];
    bool plain_[256];
};

} // namespace

void RemoveEscapes(std::string_view data, const std::vector<std::string>& plain, const std::vector<EscPrm>& fixed,
                   const std::vector<EscPrm>& variable, bool drop_cr, bool cr_is_newline, unsigned char type,
                   const EscOutput& out)
{
    Survivors survivors(data);
    {
        Candidates candidates(survivors, plain, fixed, variable);
        RuleRunner runner(survivors, candidates);
        for (const EscPrm& rule : variable)
            RunVariable(runner, rule);
        for (const EscPrm& rule : fixed)
            RunFixed(runner, rule);
        for (const std::string& seq : plain)
            RunPlain(runner, seq);
    }

    auto steps = std::make_unique<LineEnds>(out, drop_cr, cr_is_newline, type);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t n = data.size();
    for (std::size_t i = survivors.NextAlive(0); i < n;) {
        const std::size_t end = survivors.NextDead(i);
        steps->Feed(bytes + i, end - i);
        i = survivors.NextAlive(end);
    }
    steps->Finish();
}

std::string RemoveEscapes(std::string_view data, const std::vector<std::string>& plain,
                          const std::vector<EscPrm>& fixed, const std::vector<EscPrm>& variable, bool drop_cr,
                          bool cr_is_newline, unsigned char type)
{
    std::string out;
    out.reserve(data.size() + data.size() / 16 + 16);
    RemoveEscapes(data, plain, fixed, variable, drop_cr, cr_is_newline, type,
                  [&out](const char* p, std::size_t n) { out.append(p, n); });
    return out;
}
