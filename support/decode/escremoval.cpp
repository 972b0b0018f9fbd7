#include "support/decode/escremoval.h"

#include "support/decode/esccontrol.h"

#include "platform/base/text.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The index of a rule set: what every removal with those rules looks its
// places up in, built once with the rules (cESCRULES).
struct cESCRULES::cINDEX {
    enum Kind { LENGTH, TERMINATED, FIXED, PLAIN };
    struct Rule {
        std::string seq;
        Kind kind;
        unsigned char check;      // the length rule's check byte, the terminator
        std::size_t length;       // fixed and plain: the stretch
        std::size_t clean_prefix; // its first bytes of which none but the first may begin a sequence
    };
    // A run of rule numbers in ids.
    struct Span {
        std::uint32_t begin;
        std::uint16_t count;
        std::uint8_t known; // bytes of the sequences the look-up matched
        // The first rule is a fixed or plain one that the look-up matched
        // whole: it deletes here whatever follows. -1 when not so.
        std::int32_t sure = -1;
    };

    cINDEX(const std::vector<std::string>& plain, const std::vector<EscPrm>& fixed,
           const std::vector<EscPrm>& variable)
    {
        for (const EscPrm& e : variable)
            Add(e.Seq, e.LenByte ? LENGTH : TERMINATED, e.Prm, 0);
        for (const EscPrm& e : fixed)
            Add(e.Seq, FIXED, 0, e.Seq.size() + static_cast<std::size_t>(e.Prm));
        for (const std::string& seq : plain)
            Add(seq, PLAIN, 0, seq.size());
        BuildLists();
        BuildSlots(plain, fixed, variable);
    }

    // The one walk's look-up (OnePass): the rules in the order they run,
    // the longest sequence, the bytes that begin a sequence (of two bytes
    // or more), and the rules that may stand at a first byte (single) or
    // at first two bytes (pair), as spans of ids.
    std::vector<Rule> rules;
    std::size_t max_len = 0;
    bool first[256] = {};
    bool joins[256] = {};
    std::vector<Span> spans;
    std::vector<int> ids;
    std::vector<int> single;
    std::vector<int> pair;

    // The passes' look-up (Candidates): a slot for every first two bytes of
    // a sequence of two bytes or more, and the first bytes of such
    // sequences.
    std::vector<int> pair_slot;
    std::size_t slots = 0;
    bool slot_first[256] = {};

private:
    static constexpr std::size_t NONE = static_cast<std::size_t>(-1);

    void Add(const std::string& seq, Kind kind, int prm, std::size_t length)
    {
        if (seq.empty())
            return; // never matches anything
        rules.push_back(Rule{seq, kind, static_cast<unsigned char>(prm & 0xFF), length, 1});
        if (seq.size() > max_len)
            max_len = seq.size();
    }

    // For every first byte, and for every first two bytes that begin a
    // sequence of two bytes or more, the rules that may stand there, in
    // their order, with how many of their bytes the look-up has matched.
    void BuildLists()
    {
        for (std::size_t r = 0; r < rules.size(); ++r) {
            const auto b0 = static_cast<unsigned char>(rules[r].seq[0]);
            first[b0] = true;
            if (rules[r].seq.size() >= 2)
                joins[b0] = true;
        }
        for (Rule& rule : rules) {
            rule.clean_prefix = 1;
            while (rule.clean_prefix < rule.seq.size() &&
                   !first[static_cast<unsigned char>(rule.seq[rule.clean_prefix])])
                ++rule.clean_prefix;
        }
        single.assign(256, -1);
        pair.assign(65536, -1);
        auto add_list = [&](const std::vector<int>& list, std::uint8_t known) {
            Span span{static_cast<std::uint32_t>(ids.size()), static_cast<std::uint16_t>(list.size()), known};
            const Rule& lead = rules[static_cast<std::size_t>(list.front())];
            if ((lead.kind == FIXED || lead.kind == PLAIN) && lead.seq.size() <= known)
                span.sure = list.front();
            spans.push_back(span);
            ids.insert(ids.end(), list.begin(), list.end());
            return static_cast<int>(spans.size() - 1);
        };
        for (int b0 = 0; b0 < 256; ++b0) {
            if (!first[b0])
                continue;
            std::vector<int> ones;
            bool second[256] = {};
            for (std::size_t r = 0; r < rules.size(); ++r) {
                const std::string& seq = rules[r].seq;
                if (static_cast<unsigned char>(seq[0]) != b0)
                    continue;
                if (seq.size() == 1)
                    ones.push_back(static_cast<int>(r));
                else
                    second[static_cast<unsigned char>(seq[1])] = true;
            }
            if (!ones.empty())
                single[static_cast<std::size_t>(b0)] = add_list(ones, 1);
            for (int b1 = 0; b1 < 256; ++b1) {
                if (!second[b1])
                    continue;
                std::vector<int> both;
                for (std::size_t r = 0; r < rules.size(); ++r) {
                    const std::string& s = rules[r].seq;
                    if (static_cast<unsigned char>(s[0]) == b0 &&
                        (s.size() == 1 || static_cast<unsigned char>(s[1]) == b1))
                        both.push_back(static_cast<int>(r));
                }
                pair[static_cast<std::size_t>(b0 << 8 | b1)] = add_list(both, 2);
            }
        }
    }

    // The passes' slots, in the order the lists give the sequences.
    void BuildSlots(const std::vector<std::string>& plain, const std::vector<EscPrm>& fixed,
                    const std::vector<EscPrm>& variable)
    {
        pair_slot.assign(65536, -1);
        auto want = [&](const std::string& seq) {
            if (seq.size() < 2)
                return;
            const unsigned key = static_cast<unsigned>(static_cast<unsigned char>(seq[0])) << 8 |
                                 static_cast<unsigned char>(seq[1]);
            if (pair_slot[key] < 0) {
                pair_slot[key] = static_cast<int>(slots++);
                slot_first[static_cast<unsigned char>(seq[0])] = true;
            }
        };
        for (const auto& seq : plain)
            want(seq);
        for (const auto& e : fixed)
            want(e.Seq);
        for (const auto& e : variable)
            want(e.Seq);
    }
};

cESCRULES::cESCRULES(std::vector<std::string> plain, std::vector<EscPrm> fixed, std::vector<EscPrm> variable)
    : plain_(std::move(plain)), fixed_(std::move(fixed)), variable_(std::move(variable)),
      index_(std::make_unique<const cINDEX>(plain_, fixed_, variable_))
{
}

cESCRULES::~cESCRULES() = default;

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
    Candidates(Survivors& data, const cESCRULES::cINDEX& index)
        : data_(data), pair_slot_(index.pair_slot), first_(index.slot_first), original_(index.slots),
          joined_(index.slots)
    {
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
    const std::vector<int>& pair_slot_;
    const bool (&first_)[256];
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
//
// What comes out goes to a Sink: Run(p, n) for bytes that pass unchanged
// and that the sink takes as they are (Passes), Byte(c) for any other byte
// of the filter's output, LineEnd() for CR LF.
template <class Sink>
class LineEnds {
public:
    LineEnds(Sink& sink, bool drop_cr, bool cr_is_newline, unsigned char type)
        : sink_(sink), cr_is_newline_(cr_is_newline)
    {
        const EscControlBytes cb(type);
        cr_ = cb.cr;
        lf_ = cb.lf;
        blank_ = cb.blank;
        for (int i = 0; i < 256; ++i) {
            const auto b = static_cast<unsigned char>(i);
            action_[b] = cb.Keeps(b, drop_cr) ? KEEP : cb.BecomesBlank(b) ? BLANK : DROP;
            plain_[b] = action_[b] == KEEP && b != cr_ && b != lf_ && sink.Passes(b);
        }
    }

    // Whether a byte goes straight to the sink when nothing is held back.
    bool Plain(unsigned char b) const { return plain_[b]; }
    // Whether a CR or LF is held back, waiting for the byte after it.
    bool Holding() const { return cr_pending_ || lf_pending_; }

    void Feed(const unsigned char* p, std::size_t n)
    {
        const unsigned char* const end = p + n;
        while (p < end) {
            if (!cr_pending_ && !lf_pending_) {
                const unsigned char* run = p;
                while (run < end && plain_[*run])
                    ++run;
                if (run != p)
                    sink_.Run(p, static_cast<std::size_t>(run - p));
                p = run;
                if (p == end)
                    break;
            }
            Stage1(*p++);
        }
    }

    // Bytes the caller found plain (Plain): they go out as a run once
    // nothing is held back.
    void FeedPlain(const unsigned char* p, std::size_t n)
    {
        if (n == 0)
            return;
        if (cr_pending_ || lf_pending_) {
            Stage1(*p++);
            --n;
            Feed(p, n);
            return;
        }
        sink_.Run(p, n);
    }

    void FeedByte(unsigned char b) { Stage1(b); }

    // Passes on what the stages hold back.
    void Finish()
    {
        if (cr_pending_) {
            cr_pending_ = false;
            Stage2(cr_);
        }
        if (lf_pending_) {
            lf_pending_ = false;
            Stage3(lf_);
        }
    }

private:
    enum : unsigned char { KEEP, BLANK, DROP };
    static constexpr int LINE_END = 256;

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
            sink_.LineEnd();
            return;
        }
        switch (action_[c]) {
        case KEEP: sink_.Byte(static_cast<unsigned char>(c)); break;
        case BLANK: sink_.Byte(blank_); break;
        default: break;
        }
    }

    Sink& sink_;
    bool cr_is_newline_;
    bool cr_pending_ = false;
    bool lf_pending_ = false;
    unsigned char cr_, lf_, blank_;
    unsigned char action_[256];
    bool plain_[256];
};

// The filter's output as it is (the data's code, CR LF line ends), handed
// on in large pieces.
class FilterText {
public:
    FilterText(const EscOutput& out, unsigned char type) : out_(out), o_(buffer_)
    {
        const EscControlBytes cb(type);
        line_end_[0] = static_cast<char>(cb.cr);
        line_end_[1] = static_cast<char>(cb.lf);
    }

    bool Passes(unsigned char) const { return true; }
    void Run(const unsigned char* p, std::size_t n)
    {
        while (n > 0) {
            const std::size_t room = static_cast<std::size_t>(buffer_ + kBuffer - o_);
            if (room == 0) {
                Flush();
                continue;
            }
            const std::size_t m = n < room ? n : room;
            std::memcpy(o_, p, m);
            o_ += m;
            p += m;
            n -= m;
        }
    }
    void Byte(unsigned char c)
    {
        if (o_ == buffer_ + kBuffer)
            Flush();
        *o_++ = static_cast<char>(c);
    }
    void LineEnd()
    {
        Byte(static_cast<unsigned char>(line_end_[0]));
        Byte(static_cast<unsigned char>(line_end_[1]));
    }
    void Flush()
    {
        if (o_ != buffer_)
            out_(buffer_, static_cast<std::size_t>(o_ - buffer_));
        o_ = buffer_;
    }

private:
    static constexpr std::size_t kBuffer = 65536;
    const EscOutput& out_;
    char buffer_[kBuffer];
    char* o_;
    char line_end_[2];
};

// The exact engine: the rules one after the other over the whole data,
// then the line-end steps over the bytes they left.
template <class Sink>
void RemoveInPasses(std::string_view data, const cESCRULES& rules, bool drop_cr, bool cr_is_newline, unsigned char type,
                    Sink& sink)
{
    Survivors survivors(data);
    {
        Candidates candidates(survivors, rules.Index());
        RuleRunner runner(survivors, candidates);
        for (const EscPrm& rule : rules.Variable())
            RunVariable(runner, rule);
        for (const EscPrm& rule : rules.Fixed())
            RunFixed(runner, rule);
        for (const std::string& seq : rules.Plain())
            RunPlain(runner, seq);
    }

    LineEnds<Sink> steps(sink, drop_cr, cr_is_newline, type);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t n = data.size();
    for (std::size_t i = survivors.NextAlive(0); i < n;) {
        const std::size_t end = survivors.NextDead(i);
        steps.Feed(bytes + i, end - i);
        i = survivors.NextAlive(end);
    }
    steps.Finish();
}

// --- The engine of one pass ------------------------------------------------------
//
// Usually the rules never meet: each place where a sequence stands is far
// from every other, and deleting one brings no new sequence together. Then
// the passes of the rules come down to one walk through the data that, at
// each place where sequences stand, deletes what the first of them in the
// rules' order takes (the first whose stretch is not empty), and the line-
// end steps can run in the same walk.
//
// The walk checks that this holds, and gives up when it cannot vouch for it:
//   - the bytes a rule reads at a place (its sequence, parameters, length
//     and check byte, up to its terminator) hold no other place where a
//     sequence stands, for every rule up to the one that deletes there
//     (else an earlier rule could change what a later one reads);
//   - no sequence stands across a deleted stretch in the data as any rule
//     sees it (the stretches of the rules before it gone, the others
//     there). Only stretches with the first byte of a sequence close
//     before them can have one; those are looked at one by one at the end.
// When the walk gives up, the caller runs the rules pass by pass.
class OnePass {
    using Kind = cESCRULES::cINDEX::Kind;
    using Rule = cESCRULES::cINDEX::Rule;
    using Span = cESCRULES::cINDEX::Span;

public:
    OnePass(std::string_view data, const cESCRULES::cINDEX& index)
        : d_(reinterpret_cast<const unsigned char*>(data.data())), n_(data.size()), rules_(index.rules),
          max_len_(index.max_len), first_(index.first), joins_(index.joins), spans_(index.spans), ids_(index.ids),
          single_(index.single), pair_(index.pair), missing_from_(index.rules.size(), NONE)
    {
    }

    // Whether a byte may begin a sequence.
    bool First(unsigned char b) const { return first_[b]; }

    // The rule that deletes at i and how many bytes it takes; false with 0
    // when none does. Sets failed_ when the walk cannot vouch for the place.
    // The caller may know that the bytes in [quiet_from, i) and in
    // (i, quiet_to) begin no sequence.
    std::size_t Delete(std::size_t i, std::size_t quiet_from, std::size_t quiet_to)
    {
        const Span* span = SpanAt(i);
        if (!span)
            return 0;
        std::size_t region_end = i + 1;
        std::size_t stretch = 0;
        int chosen = -1;
        if (span->sure >= 0) {
            // Matched whole by the look-up, and fixed or plain: it deletes.
            chosen = span->sure;
            stretch = std::min(rules_[static_cast<std::size_t>(chosen)].length, n_ - i);
            region_end = i + stretch;
        }
        for (std::uint32_t k = 0; chosen < 0 && k < span->count; ++k) {
            const int r = ids_[span->begin + k];
            const Rule& rule = rules_[static_cast<std::size_t>(r)];
            if (!Stands(rule.seq, i, span->known))
                continue;
            std::size_t read_end = 0;
            stretch = Measure(static_cast<std::size_t>(r), i, read_end);
            if (read_end > region_end)
                region_end = read_end;
            if (stretch > 0) {
                chosen = r;
                break;
            }
        }
        // No other place where a sequence stands among the bytes read here
        // (the deleting rule's own bytes cannot begin one unless it says so).
        const std::size_t from =
            std::max(chosen >= 0 ? i + rules_[static_cast<std::size_t>(chosen)].clean_prefix : i + 1, quiet_to);
        for (std::size_t j = from; j < region_end; ++j) {
            if (first_[d_[j]] && AnyStands(j)) {
                failed_ = true;
                return 0;
            }
        }
        if (chosen < 0)
            return 0;
        if (stretch > 0xFFFFFFFFu) {
            failed_ = true; // the walk keeps stretches below 4 GB
            return 0;
        }
        const std::size_t left = max_len_ > 1 ? max_len_ - 1 : 0;
        if ((i < quiet_from + left || quiet_from > i) && CloseToAFirstByte(i))
            suspects_.push_back(gaps_.size());
        gaps_.push_back(Gap{i, static_cast<std::uint32_t>(stretch), chosen});
        return stretch;
    }

    bool Failed() const { return failed_; }

    // Whether the bytes the walk leaves end with a form feed after which
    // no byte above the blank stays (DEL, which the filter drops, aside):
    // the form feed test on the filter's output.
    bool EndsWithFormFeed(unsigned char blank, unsigned char del) const
    {
        std::size_t g = gaps_.size();
        for (std::size_t q = n_; q > 0;) {
            --q;
            while (g > 0 && gaps_[g - 1].start > q)
                --g;
            if (g > 0 && q < gaps_[g - 1].end()) {
                q = gaps_[g - 1].start;
                continue;
            }
            if (d_[q] == 0x0C)
                return true;
            if (d_[q] > blank && d_[q] != del)
                return false;
        }
        return false;
    }

    void Reserve(std::size_t data_size) { gaps_.reserve(data_size / 32); }

    // At the end: no sequence stands across a deleted stretch as any rule
    // sees the data. True when the walk's result holds.
    bool Vouch()
    {
        if (failed_)
            return false;
        for (std::size_t g : suspects_)
            if (Joined(g))
                return false;
        return true;
    }

private:
    static constexpr Kind LENGTH = Kind::LENGTH;
    static constexpr Kind TERMINATED = Kind::TERMINATED;

    struct Gap {
        std::size_t start;
        std::uint32_t length;
        std::int32_t rule; // its place in the rules' order
        std::size_t end() const { return start + length; }
    };

    // The rules that may stand at i, or null.
    const Span* SpanAt(std::size_t i) const
    {
        int span = -1;
        if (i + 1 < n_)
            span = pair_[static_cast<std::size_t>(d_[i] << 8 | d_[i + 1])];
        if (span < 0)
            span = single_[d_[i]];
        return span < 0 ? nullptr : &spans_[static_cast<std::size_t>(span)];
    }

    // Whether the sequence stands at i, its first `known` bytes matched.
    bool Stands(const std::string& seq, std::size_t i, std::size_t known) const
    {
        // Sequences are a few bytes long: a loop beats a call.
        const std::size_t n = seq.size();
        if (n > n_ - i)
            return false;
        for (std::size_t k = known; k < n; ++k)
            if (d_[i + k] != static_cast<unsigned char>(seq[k]))
                return false;
        return true;
    }

    // Whether any rule's sequence stands at j.
    bool AnyStands(std::size_t j) const
    {
        const Span* span = SpanAt(j);
        if (!span)
            return false;
        for (std::uint32_t k = 0; k < span->count; ++k)
            if (Stands(rules_[static_cast<std::size_t>(ids_[span->begin + k])].seq, j, span->known))
                return true;
        return false;
    }

    // The stretch a rule takes at i (0: it leaves the place as it is) and
    // the end of the bytes it reads there (0 when what it reads cannot
    // change: a terminator that is nowhere, bytes missing at the end).
    std::size_t Measure(std::size_t r, std::size_t i, std::size_t& read_end)
    {
        const Rule& rule = rules_[r];
        std::size_t& missing_from = missing_from_[r];
        const std::size_t n = rule.seq.size();
        const std::size_t after = i + n;
        read_end = 0;
        switch (rule.kind) {
        case LENGTH: {
            if (after + 1 >= n_)
                return 0;
            read_end = after + 2;
            if (d_[after + 1] != rule.check)
                return 0;
            const std::size_t stretch = std::min<std::size_t>(n + d_[after], n_ - i);
            read_end = std::max(read_end, i + stretch);
            return stretch;
        }
        case TERMINATED: {
            if (after >= n_ || after >= missing_from)
                return 0;
            const void* hit = std::memchr(d_ + after, rule.check, n_ - after);
            if (!hit) {
                missing_from = after;
                return 0;
            }
            const std::size_t at = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - d_);
            read_end = at + 1;
            return at - i;
        }
        default: {
            const std::size_t stretch = std::min(rule.length, n_ - i);
            read_end = i + stretch;
            return stretch;
        }
        }
    }

    // Whether a byte that may begin a sequence of two bytes or more lies
    // close before position i: among the bytes back to the (max_len_ - 1)th
    // byte that no stretch takes, those of the stretches included.
    bool CloseToAFirstByte(std::size_t i) const
    {
        std::size_t left = max_len_ > 1 ? max_len_ - 1 : 0;
        std::size_t g = gaps_.size();
        if (left <= i && (g == 0 || gaps_[g - 1].end() + left <= i)) {
            // No stretch among the bytes to look at, the common case.
            for (std::size_t q = i - left; q < i; ++q)
                if (joins_[d_[q]])
                    return true;
            return false;
        }
        std::size_t q = i;
        while (left > 0 && q > 0) {
            --q;
            while (g > 0 && gaps_[g - 1].start > q)
                --g;
            if (joins_[d_[q]])
                return true;
            if (!(g > 0 && q < gaps_[g - 1].end()))
                --left;
        }
        return false;
    }

    // Whether, for some rule after the one that deleted gap g, its sequence
    // stands across the gap in the data as that rule sees it: the stretches
    // of the rules before it deleted, the others still there.
    bool Joined(std::size_t g) const
    {
        const Gap& gap = gaps_[g];
        for (std::size_t r = static_cast<std::size_t>(gap.rule) + 1; r < rules_.size(); ++r) {
            const std::string& seq = rules_[r].seq;
            if (seq.size() < 2)
                continue;
            const std::size_t want = seq.size() - 1;
            auto deleted = [&](std::size_t k) { return gaps_[k].rule < static_cast<int>(r); };
            // Up to want bytes before the gap and after it, as rule r sees them.
            std::string left, right;
            std::size_t k = g;
            for (std::size_t q = gap.start; q > 0 && left.size() < want;) {
                --q;
                while (k > 0 && gaps_[k - 1].start > q)
                    --k;
                if (k > 0 && q < gaps_[k - 1].end() && deleted(k - 1))
                    continue;
                left.insert(left.begin(), static_cast<char>(d_[q]));
            }
            k = g + 1;
            for (std::size_t q = gap.end(); q < n_ && right.size() < want; ++q) {
                while (k < gaps_.size() && gaps_[k].end() <= q)
                    ++k;
                if (k < gaps_.size() && q >= gaps_[k].start && deleted(k))
                    continue;
                right.push_back(static_cast<char>(d_[q]));
            }
            // A sequence with its first part before the gap and the rest
            // after it.
            for (std::size_t split = 1; split < seq.size(); ++split) {
                if (split <= left.size() && seq.size() - split <= right.size() &&
                    left.compare(left.size() - split, split, seq, 0, split) == 0 &&
                    right.compare(0, seq.size() - split, seq, split, seq.size() - split) == 0)
                    return true;
            }
        }
        return false;
    }

    const unsigned char* d_;
    std::size_t n_;
    // The rule set's index, shared by every removal with these rules.
    const std::vector<Rule>& rules_;
    const std::size_t max_len_;
    const bool (&first_)[256];
    const bool (&joins_)[256];
    const std::vector<Span>& spans_;
    const std::vector<int>& ids_;
    const std::vector<int>& single_;
    const std::vector<int>& pair_;
    // For each terminated rule, where its terminator is missing from on in
    // this data (NONE while it has not been missed).
    std::vector<std::size_t> missing_from_;
    std::vector<Gap> gaps_;
    std::vector<std::size_t> suspects_;
    bool failed_ = false;
};

// --- The text StripFile writes ---------------------------------------------------

// A set of bytes as two tables that the vector instructions look up by the
// low and the high half of a byte: a byte is in the set when the two entries
// share a bit. Sets with more than eight kinds of rows are widened (rows
// merged), so the tables may hold a few bytes more than the set, never
// fewer.
struct NibbleSet {
    // Four copies of each table of 16, one for every 16 bytes of a block.
    alignas(64) unsigned char lo[64];
    alignas(64) unsigned char hi[64];

    explicit NibbleSet(const bool (&member)[256])
    {
        std::uint16_t rows[16];
        for (int h = 0; h < 16; ++h) {
            rows[h] = 0;
            for (int l = 0; l < 16; ++l)
                if (member[h << 4 | l])
                    rows[h] = static_cast<std::uint16_t>(rows[h] | 1u << l);
        }
        // Up to eight distinct rows get a bit each; past that, a row shares
        // the bit of the row it has most in common with, widened to both.
        std::uint16_t kinds[8] = {};
        int count = 0;
        unsigned char bit_of[16] = {};
        for (int h = 0; h < 16; ++h) {
            if (rows[h] == 0)
                continue;
            int k = 0;
            while (k < count && kinds[k] != rows[h])
                ++k;
            if (k == count) {
                if (count < 8) {
                    kinds[count++] = rows[h];
                } else {
                    k = 0;
                    for (int m = 1; m < 8; ++m)
                        if (std::popcount(static_cast<unsigned>(kinds[m] & rows[h])) >
                            std::popcount(static_cast<unsigned>(kinds[k] & rows[h])))
                            k = m;
                    kinds[k] = static_cast<std::uint16_t>(kinds[k] | rows[h]);
                }
            }
            bit_of[h] = static_cast<unsigned char>(1u << k);
        }
        for (int i = 0; i < 16; ++i) {
            unsigned char l = 0;
            for (int k = 0; k < count; ++k)
                if (kinds[k] >> i & 1u)
                    l = static_cast<unsigned char>(l | 1u << k);
            for (int copy = 0; copy < 64; copy += 16) {
                lo[i + copy] = l;
                hi[i + copy] = bit_of[i];
            }
        }
    }
};

// A conversion table as sixteen rows of sixteen bytes, each twice (for the
// two halves of an AVX2 register), and the rows that change anything.
struct TableRows {
    alignas(32) unsigned char row[16][32];
    int changed[16];
    int count = 0;

    explicit TableRows(const unsigned char (&to)[256])
    {
        for (int h = 0; h < 16; ++h) {
            bool same = true;
            for (int l = 0; l < 16; ++l) {
                row[h][l] = row[h][l + 16] = to[h << 4 | l];
                same = same && to[h << 4 | l] == (h << 4 | l);
            }
            if (!same)
                changed[count++] = h;
        }
    }
};

// The kernel the processor has, below the limit set for it.
std::atomic<int> kernel_limit{static_cast<int>(cSTRIPKERNEL::Avx512)};

int BestKernel()
{
#if defined(__x86_64__)
    static const int best = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw")
                                ? static_cast<int>(cSTRIPKERNEL::Avx512)
                            : __builtin_cpu_supports("avx2") ? static_cast<int>(cSTRIPKERNEL::Avx2)
                                                             : static_cast<int>(cSTRIPKERNEL::Plain);
#else
    static const int best = static_cast<int>(cSTRIPKERNEL::Plain);
#endif
    return std::min(best, kernel_limit.load());
}

// The filter's output converted to 1253 and finished: the bytes that are no
// text go, every LF becomes CR LF and every run of CRs one CR. It also
// notes whether the filter's output ends with a form feed followed by
// nothing above the blank. The text goes out in pieces of a block that
// stays in the cache.
class WindowsText {
public:
    // table: the conversion of the data's bytes to 1253; null when the text
    // fed is in 1253 already.
    WindowsText(const unsigned char* table, unsigned char type, const EscOutput& out)
        : out_(out), buffer_(new unsigned char[kBlock + kSlack]), tail_(type)
    {
        const EscControlBytes cb(type);
        cr_code_ = cb.cr;
        lf_code_ = cb.lf;
        for (int b = 0; b < 256; ++b) {
            to_[b] = table ? table[b] : static_cast<unsigned char>(b);
            const unsigned char c = to_[b];
            pass_[b] = !(IsNoText(c, type) || c == '\n' || c == '\r');
        }
        plain_line_end_ = to_[cr_code_] == '\r' && to_[lf_code_] == '\n';
    }

    bool Passes(unsigned char b) const { return pass_[b]; }
    const unsigned char (&Table() const)[256] { return to_; }

    void Run(const unsigned char* p, std::size_t n)
    {
        tail_.Feed(p, n);
        while (n > 0) {
            const std::size_t m = n < kBlock ? n : kBlock;
            unsigned char* o = Room(m);
            for (std::size_t k = 0; k < m; ++k)
                o[k] = to_[p[k]];
            used_ += m;
            p += m;
            n -= m;
        }
    }

    void Byte(unsigned char b)
    {
        tail_.Byte(b);
        Room(2);
        Put(b);
    }

    void LineEnd()
    {
        Room(2);
        if (plain_line_end_) {
            if (Before() != '\r')
                buffer_[used_++] = '\r';
            buffer_[used_++] = '\n';
            return;
        }
        Put(cr_code_);
        Put(lf_code_);
    }

    // Text that is the filter's output converted already: only the
    // finishing (the object was made without a table).
    void Finish(const char* p, std::size_t n)
    {
        for (std::size_t k = 0; k < n; ++k) {
            Room(2);
            Put(static_cast<unsigned char>(p[k]));
        }
    }

    // Space for n more bytes (at most kSlack) and kSlack beyond them.
    unsigned char* Room(std::size_t n)
    {
        if (used_ + n > kBlock)
            Flush();
        return buffer_.get() + used_;
    }
    void Advance(std::size_t n) { used_ += n; }

    void Flush()
    {
        if (used_ == 0)
            return;
        last_ = static_cast<char>(buffer_[used_ - 1]);
        out_(reinterpret_cast<const char*>(buffer_.get()), used_);
        used_ = 0;
    }

    bool EndsWithFormFeed() const { return tail_.EndsWithFormFeed(); }
    void SetEndsWithFormFeed(bool ff) { tail_.SetEndsWithFormFeed(ff); }

    static constexpr std::size_t kBlock = 1 << 18;
    static constexpr std::size_t kSlack = 128;

private:
    char Before() const { return used_ > 0 ? static_cast<char>(buffer_[used_ - 1]) : last_; }

    // A byte of the data's code, converted and finished (room for two).
    void Put(unsigned char b)
    {
        const unsigned char c = to_[b];
        if (pass_[b]) {
            buffer_[used_++] = c;
            return;
        }
        const char before = Before();
        if (c == '\n') {
            if (before != '\r')
                buffer_[used_++] = '\r';
            buffer_[used_++] = '\n';
        } else if (c == '\r' && before != '\r') {
            buffer_[used_++] = '\r';
        } // else: no text, it goes
    }

    const EscOutput& out_;
    std::unique_ptr<unsigned char[]> buffer_;
    std::size_t used_ = 0;
    char last_ = 0; // the last byte that went out
    FormFeedTail tail_;
    unsigned char cr_code_, lf_code_;
    bool plain_line_end_;
    unsigned char to_[256];
    bool pass_[256];
};

// The walk of OnePass with the line-end steps and the conversion in it.
// Between the places where something happens, blocks of bytes are
// converted at once with the vector instructions the processor has: a
// block is looked up in the stop set and converted through the table.
template <int kKernel>
class Walk {
public:
    Walk(std::string_view data, OnePass& rules, LineEnds<WindowsText>& steps, WindowsText& text,
         const bool (&stop)[256], unsigned char cr, unsigned char lf)
        : d_(reinterpret_cast<const unsigned char*>(data.data())), n_(data.size()), rules_(rules), steps_(steps),
          text_(text), stop_(stop), set_(stop), rows_(text.Table()), cr_(cr), lf_(lf),
          lf_starts_nothing_(!rules.First(lf))
    {
    }

    // False when the walk cannot vouch for its text.
    bool Run();

private:
    // Converts bytes from i on up to a stop byte; returns where it stopped.
    std::size_t Convert(std::size_t i);
    // Deals with the stop byte at i; returns where the walk goes on; sets
    // failed when the rules cannot be vouched for.
    std::size_t AtStop(std::size_t i, bool& failed, std::size_t quiet_from = ~std::size_t{0},
                       std::size_t quiet_to = 0)
    {
        const unsigned char b = d_[i];
        if (rules_.First(b)) {
            const std::size_t taken = rules_.Delete(i, quiet_from, quiet_to);
            if (rules_.Failed()) {
                failed = true;
                return n_;
            }
            if (taken > 0)
                return i + taken;
        }
        // CR LF, the commonest stop: a line end at once.
        if (b == cr_ && lf_starts_nothing_ && !steps_.Holding() && i + 1 < n_ && d_[i + 1] == lf_) {
            text_.LineEnd();
            return i + 2;
        }
        steps_.FeedByte(b);
        return i + 1;
    }

    // Deals with what a block of the vector walk cannot: the byte at i while
    // a step holds, or the last bytes, fewer than a block, one at a time up
    // to a stop byte and that byte. True when it did (i moved on; failed
    // set when the rules cannot be vouched for).
    bool OutsideBlock(std::size_t& i, std::size_t block, bool& failed)
    {
        if (steps_.Holding())
            i = AtStop(i, failed);
        else if (i + block > n_)
            i = Tail(i, block, failed);
        else
            return false;
        return true;
    }

    // The last bytes of OutsideBlock; room is the block size the output has
    // been kept ready for.
    std::size_t Tail(std::size_t i, std::size_t room, bool& failed)
    {
        const unsigned char(&to)[256] = text_.Table();
        unsigned char* o = text_.Room(room);
        std::size_t k = 0;
        while (i + k < n_ && !stop_[d_[i + k]]) {
            o[k] = to[d_[i + k]];
            ++k;
        }
        text_.Advance(k);
        i += k;
        return i < n_ ? AtStop(i, failed) : i;
    }

    const unsigned char* d_;
    std::size_t n_;
    OnePass& rules_;
    LineEnds<WindowsText>& steps_;
    WindowsText& text_;
    const bool (&stop_)[256];
    const NibbleSet set_;
    const TableRows rows_;
    unsigned char cr_, lf_;
    bool lf_starts_nothing_;
};

template <>
std::size_t Walk<0>::Convert(std::size_t i)
{
    const unsigned char(&to)[256] = text_.Table();
    while (i < n_) {
        unsigned char* o = text_.Room(WindowsText::kSlack);
        std::size_t k = 0;
        while (k < WindowsText::kSlack && i + k < n_ && !stop_[d_[i + k]]) {
            o[k] = to[d_[i + k]];
            ++k;
        }
        text_.Advance(k);
        i += k;
        if (k < WindowsText::kSlack)
            break;
    }
    return i;
}

template <int kKernel>
bool Walk<kKernel>::Run()
{
    std::size_t i = 0;
    bool failed = false;
    while (i < n_) {
        if (!steps_.Holding()) {
            i = Convert(i);
            if (i >= n_)
                break;
        }
        i = AtStop(i, failed);
        if (failed)
            return false;
    }
    return true;
}

#if defined(__x86_64__)
// The walk in blocks of 32 bytes: each block is looked up in the stop set
// and converted once; the bytes between its stop bytes go out as they are
// in the converted block, the stop bytes are dealt with one by one.
template <>
__attribute__((target("avx2"))) bool Walk<1>::Run()
{
    const __m256i lo_set = _mm256_load_si256(reinterpret_cast<const __m256i*>(set_.lo));
    const __m256i hi_set = _mm256_load_si256(reinterpret_cast<const __m256i*>(set_.hi));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i zero = _mm256_setzero_si256();
    __m256i table[16], row_of[16];
    const int changed = rows_.count;
    for (int r = 0; r < changed; ++r) {
        table[r] = _mm256_load_si256(reinterpret_cast<const __m256i*>(rows_.row[rows_.changed[r]]));
        row_of[r] = _mm256_set1_epi8(static_cast<char>(rows_.changed[r]));
    }
    alignas(32) unsigned char converted[64] = {};
    bool failed = false;
    std::size_t i = 0;
    while (i < n_) {
        if (OutsideBlock(i, 32, failed)) {
            if (failed)
                return false;
            continue;
        }
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d_ + i));
        const __m256i lo = _mm256_and_si256(v, nibble);
        const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
        const __m256i hit = _mm256_and_si256(_mm256_shuffle_epi8(lo_set, lo), _mm256_shuffle_epi8(hi_set, hi));
        std::uint32_t stops = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hit, zero)));
        __m256i out = v;
        for (int r = 0; r < changed; ++r)
            out = _mm256_blendv_epi8(out, _mm256_shuffle_epi8(table[r], lo), _mm256_cmpeq_epi8(hi, row_of[r]));
        _mm256_store_si256(reinterpret_cast<__m256i*>(converted), out);
        std::size_t pos = 0;
        for (;;) {
            const std::size_t k = stops ? static_cast<std::size_t>(std::countr_zero(stops)) : 32;
            if (k > pos) {
                unsigned char* o = text_.Room(32);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(o),
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(converted + pos)));
                text_.Advance(k - pos);
            }
            if (k == 32) {
                i += 32;
                break;
            }
            std::size_t next;
            const std::size_t at = i + k;
            if (d_[at] == cr_ && lf_starts_nothing_ && !rules_.First(cr_) && at + 1 < n_ && d_[at + 1] == lf_) {
                // CR LF, the commonest stop: a line end at once.
                text_.LineEnd();
                next = at + 2;
            } else {
                const std::uint32_t later = k < 31 ? stops & (~0u << (k + 1)) : 0;
                const std::size_t quiet_to = i + (later ? static_cast<std::size_t>(std::countr_zero(later)) : 32);
                next = AtStop(at, failed, i + pos, quiet_to);
                if (failed)
                    return false;
            }
            if (next >= i + 32 || steps_.Holding()) {
                i = next;
                break;
            }
            // On in the same block, past the stop bytes dealt with.
            pos = next - i;
            stops &= ~0u << pos;
        }
    }
    return true;
}

// The same in blocks of 64 bytes, the whole table looked up at once.
template <>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) bool Walk<2>::Run()
{
    const unsigned char(&to)[256] = text_.Table();
    const __m512i lo_set = _mm512_load_si512(set_.lo);
    const __m512i hi_set = _mm512_load_si512(set_.hi);
    const __m512i nibble = _mm512_set1_epi8(0x0F);
    const __m512i t0 = _mm512_loadu_si512(to);
    const __m512i t1 = _mm512_loadu_si512(to + 64);
    const __m512i t2 = _mm512_loadu_si512(to + 128);
    const __m512i t3 = _mm512_loadu_si512(to + 192);
    alignas(64) unsigned char converted[128] = {};
    bool failed = false;
    std::size_t i = 0;
    while (i < n_) {
        if (OutsideBlock(i, 64, failed)) {
            if (failed)
                return false;
            continue;
        }
        const __m512i v = _mm512_loadu_si512(d_ + i);
        const __m512i lo = _mm512_and_si512(v, nibble);
        const __m512i hi = _mm512_and_si512(_mm512_srli_epi16(v, 4), nibble);
        const __m512i hit = _mm512_and_si512(_mm512_shuffle_epi8(lo_set, lo), _mm512_shuffle_epi8(hi_set, hi));
        std::uint64_t stops = _mm512_test_epi8_mask(hit, hit);
        const __m512i low_half = _mm512_permutex2var_epi8(t0, v, t1);
        const __m512i high_half = _mm512_permutex2var_epi8(t2, v, t3);
        _mm512_store_si512(converted, _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low_half, high_half));
        std::size_t pos = 0;
        for (;;) {
            const std::size_t k = stops ? static_cast<std::size_t>(std::countr_zero(stops)) : 64;
            if (k > pos) {
                unsigned char* o = text_.Room(64);
                _mm512_storeu_si512(o, _mm512_loadu_si512(converted + pos));
                text_.Advance(k - pos);
            }
            if (k == 64) {
                i += 64;
                break;
            }
            std::size_t next;
            const std::size_t at = i + k;
            if (d_[at] == cr_ && lf_starts_nothing_ && !rules_.First(cr_) && at + 1 < n_ && d_[at + 1] == lf_) {
                // CR LF, the commonest stop: a line end at once.
                text_.LineEnd();
                next = at + 2;
            } else {
                // The stop mask says which bytes of the block are quiet: from
                // where this stretch of the block began, and after the stop
                // up to the next one.
                const std::uint64_t later = stops & (~std::uint64_t{0} << k << 1);
                const std::size_t quiet_to = i + (later ? static_cast<std::size_t>(std::countr_zero(later)) : 64);
                next = AtStop(at, failed, i + pos, quiet_to);
                if (failed)
                    return false;
            }
            if (next >= i + 64 || steps_.Holding()) {
                i = next;
                break;
            }
            // On in the same block, past the stop bytes dealt with.
            pos = next - i;
            stops &= ~std::uint64_t{0} << pos;
        }
    }
    return true;
}
#endif

// The one walk; false when it cannot vouch for its text (what went out is
// then to be taken back).
bool RemoveInOnePass(std::string_view data, const cESCRULES& set, bool cr_is_newline, unsigned char type,
                     WindowsText& text)
{
    OnePass rules(data, set.Index());
    rules.Reserve(data.size());
    LineEnds<WindowsText> steps(text, true, cr_is_newline, type);
    const EscControlBytes cb(type);
    // A byte stops the run of bytes that are only converted when it may
    // begin a sequence or the steps have something to do with it.
    bool stop[256];
    for (int b = 0; b < 256; ++b) {
        const auto c = static_cast<unsigned char>(b);
        stop[b] = rules.First(c) || !steps.Plain(c);
    }
    bool vouched;
    switch (BestKernel()) {
#if defined(__x86_64__)
    case static_cast<int>(cSTRIPKERNEL::Avx512):
        vouched = Walk<2>(data, rules, steps, text, stop, cb.cr, cb.lf).Run();
        break;
    case static_cast<int>(cSTRIPKERNEL::Avx2):
        vouched = Walk<1>(data, rules, steps, text, stop, cb.cr, cb.lf).Run();
        break;
#endif
    default:
        vouched = Walk<0>(data, rules, steps, text, stop, cb.cr, cb.lf).Run();
        break;
    }
    if (!vouched)
        return false;
    steps.Finish();
    if (!rules.Vouch())
        return false;
    text.SetEndsWithFormFeed(rules.EndsWithFormFeed(cb.blank, cb.del));
    return true;
}

} // namespace

void LimitStripKernel(cSTRIPKERNEL most)
{
    kernel_limit = static_cast<int>(most);
}

cSTRIPKERNEL StripKernel()
{
    return static_cast<cSTRIPKERNEL>(BestKernel());
}

bool IsNoText(unsigned char c, unsigned char type)
{
    if (c >= 0x81 && c <= 0xA0) {
        if (type != ENC_UTF8 && type != ENC_UTF16)
            return true;
        const char16_t u = platform::Cp1253ToUnicode(c);
        return u >= 0x80 && u <= 0x9F;
    }
    return c == 0x7F || c == 0xAD || c == 0xD2 || c == 0xFF;
}

void RemoveEscapes(std::string_view data, const cESCRULES& rules, bool drop_cr, bool cr_is_newline, unsigned char type,
                   const EscOutput& out)
{
    auto sink = std::make_unique<FilterText>(out, type);
    RemoveInPasses(data, rules, drop_cr, cr_is_newline, type, *sink);
    sink->Flush();
}

std::string RemoveEscapes(std::string_view data, const cESCRULES& rules, bool drop_cr, bool cr_is_newline,
                          unsigned char type)
{
    std::string out;
    out.reserve(data.size() + data.size() / 16 + 16);
    RemoveEscapes(data, rules, drop_cr, cr_is_newline, type,
                  [&out](const char* p, std::size_t n) { out.append(p, n); });
    return out;
}

void StripToWindows(std::string_view data, const cESCRULES& rules, bool cr_is_newline, unsigned char type,
                    const unsigned char (&table)[256], bool& ends_with_ff, const EscOutput& out,
                    const std::function<void()>& restart)
{
    {
        auto text = std::make_unique<WindowsText>(table, type, out);
        const bool vouched = RemoveInOnePass(data, rules, cr_is_newline, type, *text);
        text->Flush();
        if (vouched) {
            ends_with_ff = text->EndsWithFormFeed();
            return;
        }
    }
    restart();
    auto text = std::make_unique<WindowsText>(table, type, out);
    RemoveInPasses(data, rules, true, cr_is_newline, type, *text);
    text->Flush();
    ends_with_ff = text->EndsWithFormFeed();
}

void FinishWindowsText(std::string_view text, unsigned char type, const EscOutput& out)
{
    auto finish = std::make_unique<WindowsText>(nullptr, type, out);
    finish->Finish(text.data(), text.size());
    finish->Flush();
}
