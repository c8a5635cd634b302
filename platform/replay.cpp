/*
 * Turns the record of a show into JSON or a short link and back, makes that record while a show
 * runs, and plays it again. A RecordingHost stands between the show and another host, numbers the
 * waits from 1, and keeps those that brought keys or did not end when unkept_wait_end said they
 * would. A ReplayingHost counts the waits the same way, takes the kept ones from the record and
 * works out the rest with the same function, so both runs see the same times. This depends on the
 * kept waits being in rising order, which both readers enforce, because kept_wait_for goes through
 * the list once from the front. A viewer's key during a replay hands the show over to the live
 * host for good.
 */
#include "platform/replay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/key_names.h"
#include "platform/translation.h"

namespace vk {

namespace {
// Written into the "format" field and demanded back by Reader::read, so a change here makes the
// files already kept unreadable.
constexpr std::string_view kFormat = "vorkandelita show";
}  // namespace

namespace {
// FNV-1a over the rows of pixels given by `row`, then the palette.
template <class Row>
std::uint64_t hash_of(Row&& row, const Palette& palette) {
    // The order of the bytes is part of the result: rows from the top, each from the left, then
    // red, green and blue of each palette entry. Any change to it gives the same picture another
    // hash, and hashes in records already kept no longer match.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    auto add = [&hash](std::uint8_t byte) { hash = (hash ^ byte) * 0x100000001b3ULL; };
    for (int y = 0; y < Screen::kHeight; ++y) {
        const std::uint8_t* pixels = row(y);
        for (int x = 0; x < Screen::kWidth; ++x) add(pixels[x]);
    }
    // The pixels are only colour numbers, so two screens with equal pixels and different palettes
    // look different and must hash differently.
    for (const auto& c : palette) {
        add(c.red);
        add(c.green);
        add(c.blue);
    }
    return hash;
}
}  // namespace

// Goes through the same hash_of as RecordingHost::record, so a live screen can be compared with
// the last_picture of a record.
std::uint64_t picture_hash(const Screen& screen) {
    return hash_of([&](int y) { return screen.row(y); }, screen.palette());
}

// Works out the seed instead of trusting a stored one: the clock at the start, moved on by the end
// of wait 1 if that wait was kept. With a start of 1000 and wait 1 kept at 250, timer_value gets
// 1250; if the first kept wait is number 2, it gets 1000.
float seed_of(const ShowRecord& record) {
    const bool first_kept = !record.waits.empty() && record.waits.front().wait == 1;
    return timer_value(record.start_time_of_day + (first_kept ? record.waits.front().at : 0));
}

// ---- Writing.

namespace {

// Escapes the quote and the backslash, the two escapes that Reader::string understands. Other
// characters go out as they are, so the text must be printable ASCII or the reader will refuse it.
void add_string(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

// Pads with zeros to 16 digits, because both readers refuse a hash of any other length: 255
// becomes 00000000000000ff. The buffer's 17th character is for the terminating zero.
std::string hex64(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

// Writes the fields that Reader::read demands, each once; a field added here must be added there
// too, since unknown fields are refused. The seed is derived from the rest and serves the reader
// as a cross-check.
std::string show_record_json(const ShowRecord& record) {
    std::string out = "{\"format\": ";
    add_string(out, kFormat);
    // Nine significant digits are enough to bring any single back exactly, and read() compares the
    // seed for exact equality.
    char seed[32];
    std::snprintf(seed, sizeof seed, "%.9g", static_cast<double>(seed_of(record)));
    out += ", \"version\": " + std::to_string(ShowRecord::kVersion) +
           ", \"start\": " + std::to_string(record.start_time_of_day) + ", \"seed\": " + seed +
           ", \"refresh\": " + std::to_string(record.refresh) + ",\n \"waits\": [";
    for (std::size_t i = 0; i < record.waits.size(); ++i) {
        const KeptWait& w = record.waits[i];
        out += i == 0 ? "\n  " : ",\n  ";
        out += "{\"wait\": " + std::to_string(w.wait) + ", \"at\": " + std::to_string(w.at) + ", \"keys\": [";
        for (std::size_t k = 0; k < w.keys.size(); ++k) {
            if (k) out += ", ";
            // Keys are written by name, so key_name must give a text that Reader::key maps back to
            // the same key.
            add_string(out, key_name(w.keys[k]));
        }
        out += "]}";
    }
    out += record.waits.empty() ? "],\n" : "\n ],\n";
    out += std::string(" \"finished\": ") + (record.finished ? "true" : "false") +
           ", \"wait_count\": " + std::to_string(record.wait_count) +
           ", \"presents\": " + std::to_string(record.presents) + ", \"last_picture\": \"" +
           hex64(record.last_picture) + "\"}\n";
    return out;
}

// ---- Reading: a strict reader of exactly this one shape of JSON. Anything else is refused with the
// line and column where it went wrong, and no record comes out of a text with any fault in it.

namespace {

// Thrown by the two readers at the first fault and caught in parse_show_record and
// parse_show_link, which turn it into their error text.
struct Failure {
    std::string message;
};

// A cursor over the text that moves forward only. Each method that reads a value skips the space
// before it and leaves pos_ just behind it. The text is viewed and not copied, so it must outlive
// the reader.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Takes the fields in any order, each exactly once. Checks that need a single field are made
    // as it is read; those that compare fields wait until the whole text is in, because the other
    // field may come later.
    ShowRecord read() {
        ShowRecord record;
        bool format = false, version = false, start = false, seed = false, refresh = false, waits = false,
             finished = false, wait_count = false, presents = false, last_picture = false;
        std::string seed_text;
        // Remembers where the seed stood, so that the late check against start and waits can still
        // point at it.
        std::size_t seed_at = 0;
        object([&](const std::string& name) {
            if (name == "format") {
                once(format, name);
                // The position is taken before the value is read; afterwards pos_ is behind the
                // value, and the message would point at the wrong column.
                const std::size_t at = here();
                if (string() != kFormat) fail_at(at, tr("this is not a kept show of vorkandelita"));
            } else if (name == "version") {
                once(version, name);
                const std::size_t at = here();
                const std::uint64_t v = integer();
                if (v != static_cast<std::uint64_t>(ShowRecord::kVersion))
                    fail_at(at, vk::format(tr("unknown version %s (this program reads version %s)"),
                                           std::to_string(v).c_str(), std::to_string(ShowRecord::kVersion).c_str()));
            } else if (name == "start") {
                once(start, name);
                record.start_time_of_day = time(kDay - 1, N_("the start time of day"));
            } else if (name == "seed") {
                once(seed, name);
                seed_at = here();
                seed_text = number();
            } else if (name == "refresh") {
                once(refresh, name);
                const std::size_t at = here();
                record.refresh = time(kSecond, N_("the refresh period"));
                // time() accepts 0 as in range, so a refresh period of 0 needs a test of its own.
                if (record.refresh == 0) fail_at(at, tr("the refresh period is 0"));
            } else if (name == "waits") {
                once(waits, name);
                kept_waits(record.waits);
            } else if (name == "finished") {
                once(finished, name);
                record.finished = boolean();
            } else if (name == "wait_count") {
                once(wait_count, name);
                record.wait_count = integer();
            } else if (name == "presents") {
                once(presents, name);
                record.presents = integer();
            } else if (name == "last_picture") {
                once(last_picture, name);
                record.last_picture = hash();
            } else {
                fail(vk::format(tr("unknown field \"%s\""), name.c_str()));
            }
        });
        // Space and line ends may follow the closing brace, such as the newline show_record_json
        // writes; anything else is a fault.
        skip_space();
        if (pos_ != text_.size()) fail(tr("more after the end of the show"));
        const std::pair<bool, const char*> fields[] = {
            {format, "format"},     {version, "version"},
            {start, "start"},       {seed, "seed"},
            {refresh, "refresh"},   {waits, "waits"},
            {finished, "finished"}, {wait_count, "wait_count"},
            {presents, "presents"}, {last_picture, "last_picture"},
        };
        // Thrown without a line and column, as an absent field has no place in the text.
        for (const auto& [present, field] : fields)
            if (!present) throw Failure{vk::format(tr("the field \"%s\" is missing"), field)};
        // Looking at the last kept wait is enough, since kept_waits has already made sure that the
        // numbers rise.
        if (!record.waits.empty() && record.waits.back().wait > record.wait_count)
            throw Failure{vk::format(tr("wait %s is after the last wait (%s)"),
                                     std::to_string(record.waits.back().wait).c_str(),
                                     std::to_string(record.wait_count).c_str())};
        // The text is a JSON number by now; the programs never change the C locale, whose point is '.'.
        char* end = nullptr;
        // Parsed as a single, not as a double cut down later, so that the value is rounded once
        // and can equal seed_of exactly. A seed that does not fit the start and the first wait
        // shows that the file was altered.
        const float read_seed = std::strtof(seed_text.c_str(), &end);
        if (end != seed_text.c_str() + seed_text.size() || read_seed != seed_of(record))
            fail_at(seed_at, vk::format(tr("the seed %s is not the one this show starts from"), seed_text.c_str()));
        return record;
    }

private:
    [[noreturn]] void fail(const std::string& message) const { fail_at(pos_, message); }

    [[noreturn]] void fail_at(std::size_t at, const std::string& message) const {
        std::size_t line = 1, column = 1;
        for (std::size_t i = 0; i < at && i < text_.size(); ++i) {
            if (text_[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        // A fault at the end of the text is reported as a file cut short, since there is no
        // character there to point at.
        if (at >= text_.size()) throw Failure{vk::format(tr("the file ends too soon: %s"), message.c_str())};
        throw Failure{vk::format(tr("line %zu, column %zu: %s"), line, column, message.c_str())};
    }

    // Called when the name and its colon have been read but not the value, so a repeated field is
    // refused before it can overwrite the first.
    void once(bool& seen, const std::string& name) {
        if (seen) fail(vk::format(tr("the field \"%s\" is given twice"), name.c_str()));
        seen = true;
    }

    void skip_space() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }

    // Skips space but leaves the character itself unread, so callers can look ahead and then
    // either step over it or call expect.
    bool next_is(char c) {
        skip_space();
        return pos_ < text_.size() && text_[pos_] == c;
    }

    void expect(char c) {
        if (!next_is(c)) fail(std::string("'") + c + "' expected");
        ++pos_;
    }

    // Where the next value begins.
    std::size_t here() {
        skip_space();
        return pos_;
    }

    // "{" name ":" value ("," name ":" value)* "}", each value read by `field`.
    template <class Field>
    void object(Field&& field) {
        expect('{');
        if (next_is('}')) {
            ++pos_;
            return;
        }
        for (;;) {
            // After a comma this must find another name, so a comma before the closing brace is
            // refused.
            const std::string name = string();
            expect(':');
            field(name);
            if (next_is(',')) {
                ++pos_;
                continue;
            }
            expect('}');
            return;
        }
    }

    // "[" item ("," item)* "]" or "[]".
    template <class Item>
    void array(Item&& item) {
        expect('[');
        if (next_is(']')) {
            ++pos_;
            return;
        }
        for (;;) {
            // The item has to consume one value. After a comma there must be another, so "[1,]"
            // fails inside the item.
            item();
            if (next_is(',')) {
                ++pos_;
                continue;
            }
            expect(']');
            return;
        }
    }

    // A string of printable ASCII; of JSON's escapes only \" and \\, which are all a key name needs.
    std::string string() {
        expect('"');
        std::string out;
        for (;;) {
            if (pos_ == text_.size()) fail(tr("the file ends inside a string"));
            const char c = text_[pos_];
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (c == '\\') {
                // Takes the backslash and the character after it in one step. Otherwise an escaped
                // quote would be seen on the next round as the end of the string.
                if (pos_ + 1 < text_.size() && (text_[pos_ + 1] == '"' || text_[pos_ + 1] == '\\')) {
                    out += text_[pos_ + 1];
                    pos_ += 2;
                    continue;
                }
                fail(tr("unsupported escape in a string"));
            }
            // Bytes from 128 up are refused whether char is signed or not: they are negative and
            // below the space, or above the tilde.
            if (c < ' ' || c > '~') fail(tr("a string may hold only printable ASCII"));
            if (out.size() == 64) fail(tr("a string longer than any this file holds"));
            out += c;
            ++pos_;
        }
    }

    // JSON's number syntax, returned as its text.
    std::string number() {
        skip_space();
        const std::size_t start = pos_;
        // Steps over a run of digits and returns how many there were, so each part of the number
        // can insist on at least one.
        auto digits = [&] {
            const std::size_t from = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
            return pos_ - from;
        };
        if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
        const std::size_t first = pos_;
        const std::size_t whole = digits();
        if (whole == 0) fail(tr("a number expected"));
        // A lone 0 before the point is fine, so "0.5" passes with one whole digit, while "007" has
        // three starting with 0 and is refused.
        if (whole > 1 && text_[first] == '0') fail(tr("a number with a leading zero"));
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            if (digits() == 0) fail(tr("digits expected after the decimal point"));
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            if (digits() == 0) fail(tr("digits expected in the exponent"));
        }
        if (pos_ - start > 40) fail_at(start, tr("a number longer than any this file holds"));
        return std::string(text_.substr(start, pos_ - start));
    }

    // A whole number 0 .. 2^63 - 1, written without fraction or exponent.
    std::uint64_t integer() {
        // Lets number() take the full JSON syntax first and then demands that from_chars uses up
        // all of it. "1.5" stops at the point and "-1" does not parse as unsigned, so both are
        // refused as no whole number.
        skip_space();
        const std::size_t at = here();
        const std::string text = number();
        std::uint64_t value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars reports only what does not fit 64 bits, from 2^64 up. The second test catches
        // 2^63 to 2^64 - 1, which would turn negative in a signed 64-bit time.
        if (ec == std::errc::result_out_of_range ||
            (ec == std::errc{} && value > static_cast<std::uint64_t>(INT64_MAX)))
            fail_at(at, vk::format(tr("the number %s is too large"), text.c_str()));
        if (ec != std::errc{} || end != text.data() + text.size())
            fail_at(at, vk::format(tr("a whole number 0 or more expected, not %s"), text.c_str()));
        return value;
    }

    // Reads a time from 0 to `largest`, both included, so callers pass kDay - 1 or kForever - 1
    // where the bound itself is not allowed. `what` comes in untranslated and is translated only
    // for the message.
    Nanos time(Nanos largest, const char* what) {
        skip_space();
        const std::size_t at = here();
        const std::uint64_t value = integer();
        if (value > static_cast<std::uint64_t>(largest)) fail_at(at, vk::format(tr("%s is out of range"), tr(what)));
        return static_cast<Nanos>(value);
    }

    bool boolean() {
        skip_space();
        // substr may start at the end of the text and then gives an empty piece, so a text that
        // stops here is reported and not read past. In "truer" the r is left over, and the caller
        // refuses it as neither comma nor brace.
        if (text_.substr(pos_, 4) == "true") return pos_ += 4, true;
        if (text_.substr(pos_, 5) == "false") return pos_ += 5, false;
        fail(tr("true or false expected"));
    }

    std::uint64_t hash() {
        skip_space();
        const std::size_t at = here();
        const std::string text = string();
        std::uint64_t value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
        // from_chars would also accept capital digits and fewer than 16, so form and length are
        // tested apart. With exactly 16 digits the value cannot overflow.
        const bool lower = text.find_first_not_of("0123456789abcdef") == std::string::npos;
        if (text.size() != 16 || !lower || ec != std::errc{} || end != text.data() + text.size())
            fail_at(at, tr("the picture's hash must be 16 digits 0-9, a-f"));
        return value;
    }

    // Tries the names first, then the two numbered forms.
    Key key() {
        skip_space();
        const std::size_t at = here();
        const std::string name = string();
        if (const auto named = key_named(name)) return *named;
        // A key without a name of its own is written as its code, as key_name writes it.
        for (const char* prefix : {"code ", "scan code "}) {
            const std::string_view p = prefix;
            if (name.compare(0, p.size(), p) != 0) continue;
            unsigned value = 0;
            const char* digits = name.data() + p.size();
            const auto [end, ec] = std::from_chars(digits, name.data() + name.size(), value);
            if (ec == std::errc{} && end == name.data() + name.size() && value <= 255) {
                // The length of the prefix tells the two forms apart: "code " has 5 characters,
                // "scan code " has 10.
                const Key key = p.size() == 5 ? Key::character(static_cast<char>(value))
                                              : Key::extended(static_cast<std::uint8_t>(value));
                // Accepts a number only if key_name would write that key in just this way, so each
                // key has one spelling. "code 0200" parses as 200 but is refused unless key_name
                // writes the zero as well.
                if (key_name(key) == name) return key;
            }
        }
        fail_at(at, vk::format(tr("unknown key \"%s\""), name.c_str()));
    }

    // Reads the list and enforces the order that kept_wait_for relies on: wait numbers start at 1
    // or later and strictly rise, and times never go back. Two waits may end at the same time.
    void kept_waits(std::vector<KeptWait>& waits) {
        array([&] {
            const std::size_t at = here();
            KeptWait kept;
            bool wait = false, when = false, keys = false;
            object([&](const std::string& name) {
                if (name == "wait") {
                    once(wait, name);
                    kept.wait = integer();
                } else if (name == "at") {
                    once(when, name);
                    kept.at = time(kForever - 1, N_("a wait's time"));
                } else if (name == "keys") {
                    once(keys, name);
                    array([&] {
                        // Tested before the next key is read: the replay pushes all keys of a wait
                        // into one KeyRing, which holds no more than this.
                        if (kept.keys.size() == KeyRing::kCapacity)
                            fail(tr("more keys in one wait than the keyboard buffer holds"));
                        kept.keys.push_back(key());
                    });
                } else {
                    fail(vk::format(tr("unknown field \"%s\" in a wait"), name.c_str()));
                }
            });
            if (!wait || !when || !keys) fail_at(at, tr("a wait needs \"wait\", \"at\" and \"keys\""));
            if (kept.wait == 0) fail_at(at, tr("waits are counted from 1"));
            if (!waits.empty() && kept.wait <= waits.back().wait) fail_at(at, tr("the waits are out of order"));
            if (!waits.empty() && kept.at < waits.back().at) fail_at(at, tr("the times are out of order"));
            waits.push_back(std::move(kept));
        });
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

// Gives either a complete record or nothing, with the reason in `error`; on success `error` is
// left as it was. The size is tested before any reading starts.
std::optional<ShowRecord> parse_show_record(std::string_view text, std::string& error) {
    if (text.size() > ShowRecord::kLargestFile) {
        error = vk::format(tr("too large for a kept show (%zu bytes; at most %zu)"), text.size(),
                           static_cast<std::size_t>(ShowRecord::kLargestFile));
        return std::nullopt;
    }
    try {
        return Reader(text).read();
    } catch (const Failure& failure) {
        error = failure.message;
        return std::nullopt;
    }
}

// Accepts a link or a path. Faults in the file's content get the path put in front; faults in a
// link come back as parse_show_link words them.
std::optional<ShowRecord> read_show_record(const std::string& path, std::string& error) {
    // Links are tried first, so a file whose name starts with "show=" must be given with a
    // directory, as in "./show=x".
    if (is_show_link(path)) return parse_show_link(path, error);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = vk::format(tr("cannot read %s: %s"), path.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    // Closes the file on each of the returns below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Opening a directory for reading succeeds on Linux, so it is told apart here. If fstat itself
    // fails, the reading goes on and reports its own error.
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        error = vk::format(tr("cannot read %s: %s"), path.c_str(), std::strerror(EISDIR));
        return std::nullopt;
    }
    // One byte more than the limit tells a file that is too large, whatever its kind (a pipe has no size).
    std::string text(ShowRecord::kLargestFile + 1, '\0');
    std::size_t got = 0;
    // One read may return less than was asked for, above all from a pipe, so this goes on until
    // the end of the file or a full buffer. A read broken off by a signal is tried again.
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = vk::format(tr("cannot read %s: %s"), path.c_str(), std::strerror(errno));
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > ShowRecord::kLargestFile) {
        error = vk::format(tr("%s: too large for a kept show (more than %zu bytes)"), path.c_str(),
                           static_cast<std::size_t>(ShowRecord::kLargestFile));
        return std::nullopt;
    }
    // Cuts off the unused zero bytes, which the reader would take for text after the end of the
    // show.
    text.resize(got);
    auto record = parse_show_record(text, error);
    if (!record) error = path + ": " + error;
    return record;
}

// ---- Links.

namespace {

constexpr std::string_view kLinkStart = "show=";
constexpr char kDigits36[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// Puts each digit in front of the ones before it, as the lowest comes first. 1000 is 27 * 36 + 28
// and gives "rs". The loop runs at least once, so 0 gives "0" and not an empty field, which
// LinkReader would refuse.
std::string base36(std::uint64_t value) {
    std::string out;
    do {
        out.insert(out.begin(), kDigits36[value % 36]);
        value /= 36;
    } while (value != 0);
    return out;
}

// Two digits for the character, then two for the scan code: 'a' with scan code 0 gives "6100".
// Without the cast, a negative char would be widened and print as eight digits, more than the
// buffer holds.
std::string key_hex(const Key& key) {
    char text[5];
    std::snprintf(text, sizeof text, "%02x%02x", static_cast<unsigned char>(key.code), key.scan);
    return text;
}

// Reads the link's parts in order; every fault is thrown as a Failure naming the part.
class LinkReader {
public:
    explicit LinkReader(std::string_view text) : text_(text) {}

    // The parts have a fixed order and no names, so it must match show_record_link exactly. The
    // link has no seed, because seed_of gets it from the start and the first wait.
    ShowRecord read() {
        ShowRecord record;
        const std::string_view version = field('.', N_("the version"));
        if (version != "1")
            throw Failure{
                vk::format(tr("unknown version %s (this program reads version 1)"), std::string(version).c_str())};
        record.start_time_of_day = number(field('.', N_("the start")), N_("the start"), kDay - 1);
        record.refresh = number(field('.', N_("the refresh period")), N_("the refresh period"), kSecond);
        if (record.refresh == 0) throw Failure{tr("the refresh period is 0")};
        const std::string_view finished = field('.', N_("the end"));
        if (finished != "0" && finished != "1") throw Failure{tr("the end must be 0 or 1")};
        record.finished = finished == "1";
        record.wait_count = static_cast<std::uint64_t>(
            number(field('.', N_("the count of waits")), N_("the count of waits"), INT64_MAX));
        record.presents = static_cast<std::uint64_t>(
            number(field('.', N_("the count of pictures")), N_("the count of pictures"), INT64_MAX));
        const std::string_view hash = field('.', N_("the picture's hash"));
        std::uint64_t value = 0;
        const auto [end, ec] = std::from_chars(hash.data(), hash.data() + hash.size(), value, 16);
        if (hash.size() != 16 || hash.find_first_not_of("0123456789abcdef") != std::string_view::npos ||
            ec != std::errc{} || end != hash.data() + hash.size())
            throw Failure{tr("the picture's hash must be 16 digits 0-9, a-f")};
        record.last_picture = value;
        // Running totals: the link gives each wait's number and time as the distance from the wait
        // before, and the record needs them counted from the start.
        std::uint64_t wait = 0;
        Nanos at = 0;
        while (!done_) {
            const std::string_view one = field('_', "a wait");
            if (one.empty()) {
                // A link without waits ends right after the hash's point, so the first piece is
                // empty and also the last. An empty piece anywhere else, as after a trailing '_',
                // is a fault.
                if (done_ && record.waits.empty()) break;  // no kept waits at all
                throw Failure{tr("an empty wait")};
            }
            // With no first dash the second search starts at npos and finds nothing, so one test
            // afterwards covers both.
            const auto dash = one.find('-'), dash2 = one.find('-', dash == std::string_view::npos ? dash : dash + 1);
            if (dash == std::string_view::npos || dash2 == std::string_view::npos)
                throw Failure{tr("a wait must be STEP-TIME-KEYS")};
            const auto step = static_cast<std::uint64_t>(number(one.substr(0, dash), "a wait's step", INT64_MAX));
            const Nanos later = number(one.substr(dash + 1, dash2 - dash - 1), "a wait's time", kForever - 1);
            // A step of 0 would repeat the number of the wait before. A time step of 0 is allowed,
            // as two waits may end together.
            if (step == 0) throw Failure{tr("the waits are out of order")};
            // Tested by subtraction before anything is added, since the sums themselves could
            // overflow. Each step is already within its own limit, so the subtractions cannot go
            // below 0.
            if (wait > static_cast<std::uint64_t>(INT64_MAX) - step || at > kForever - 1 - later)
                throw Failure{tr("a wait beyond the end of time")};
            wait += step;
            at += later;
            KeptWait kept{wait, at, {}};
            const std::string_view keys = one.substr(dash2 + 1);
            if (keys.size() % 4 != 0) throw Failure{tr("a key must be 4 hexadecimal digits")};
            if (keys.size() / 4 > KeyRing::kCapacity)
                throw Failure{tr("more keys in one wait than the keyboard buffer holds")};
            for (std::size_t i = 0; i < keys.size(); i += 4) {
                unsigned code = 0, scan = 0;
                const std::string_view c = keys.substr(i, 2), sc = keys.substr(i + 2, 2);
                // Demands that both characters are used up and are lowercase digits, as from_chars
                // alone would take "F0" or stop after the first digit of "1g".
                auto hex2 = [](std::string_view h, unsigned& v) {
                    const auto [e, err] = std::from_chars(h.data(), h.data() + h.size(), v, 16);
                    return err == std::errc{} && e == h.data() + h.size() &&
                           h.find_first_not_of("0123456789abcdef") == std::string_view::npos;
                };
                if (!hex2(c, code) || !hex2(sc, scan)) throw Failure{tr("a key must be 4 hexadecimal digits")};
                // A key has a character or a scan code, never both: anything else no host ever typed.
                if (code != 0 && scan != 0)
                    throw Failure{vk::format(tr("unknown key %s"), std::string(keys.substr(i, 4)).c_str())};
                kept.keys.push_back({static_cast<char>(code), static_cast<std::uint8_t>(scan)});
            }
            record.waits.push_back(std::move(kept));
        }
        if (!record.waits.empty() && record.waits.back().wait > record.wait_count)
            throw Failure{vk::format(tr("wait %s is after the last wait (%s)"),
                                     std::to_string(record.waits.back().wait).c_str(),
                                     std::to_string(record.wait_count).c_str())};
        return record;
    }

private:
    // The text up to the next `separator` (or the end, which only the waits may reach).
    std::string_view field(char separator, const char* what) {
        // done_ is set once a piece has run to the end of the text. pos_ is not moved then, so
        // without this test the last piece would be read again.
        if (done_) throw Failure{vk::format(tr("the link ends before %s"), tr(what))};
        const auto end = text_.find(separator, pos_);
        if (end == std::string_view::npos && separator != '_')
            throw Failure{vk::format(tr("the link ends before %s"), tr(what))};
        const std::string_view part =
            text_.substr(pos_, end == std::string_view::npos ? std::string_view::npos : end - pos_);
        if (end == std::string_view::npos) done_ = true;
        else pos_ = end + 1;
        return part;
    }

    // Reads lowercase base 36, the reverse of base36(), up to and including `largest`, which must
    // be at least 35 for the range test below to hold.
    static Nanos number(std::string_view digits, const char* what, Nanos largest) {
        // The largest signed 64-bit value takes 13 digits in base 36, so a longer number cannot be
        // in range. Leading zeros are refused, which leaves each value one spelling.
        if (digits.empty() || digits.size() > 13 || (digits.size() > 1 && digits[0] == '0'))
            throw Failure{vk::format(tr("%s is no number"), tr(what))};
        std::uint64_t value = 0;
        for (const char c : digits) {
            const char* at = std::strchr(kDigits36, c);
            // strchr also finds the terminating zero of the digit string, so a zero character in
            // the link would otherwise count as digit 36.
            if (c == '\0' || at == nullptr) throw Failure{vk::format(tr("%s is no number"), tr(what))};
            const auto digit = static_cast<std::uint64_t>(at - kDigits36);
            // Tests before multiplying, so nothing overflows. With `largest` 100 and value 2,
            // digit 28 passes, as 72 / 36 is 2, and gives 100; digit 29 leaves 71 / 36 = 1 and is
            // refused.
            if (value > (static_cast<std::uint64_t>(largest) - digit) / 36)
                throw Failure{vk::format(tr("%s is out of range"), tr(what))};
            value = value * 36 + digit;
        }
        return static_cast<Nanos>(value);
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    bool done_ = false;
};

}  // namespace

// Keeps the link short by writing each wait as its distance from the one before. Waits 3 at 100
// and 5 at 136, without keys, become "3-2s-_2-10-". The waits must be in order, or the differences
// go below 0. The point after the hash is written even when no waits follow, because LinkReader
// demands it.
std::string show_record_link(const ShowRecord& record) {
    std::string out(kLinkStart);
    out += "1." + base36(static_cast<std::uint64_t>(record.start_time_of_day)) + "." +
           base36(static_cast<std::uint64_t>(record.refresh)) + "." + (record.finished ? "1" : "0") + "." +
           base36(record.wait_count) + "." + base36(record.presents) + "." + hex64(record.last_picture) + ".";
    std::uint64_t wait = 0;
    Nanos at = 0;
    for (std::size_t i = 0; i < record.waits.size(); ++i) {
        const KeptWait& w = record.waits[i];
        if (i) out += '_';
        out += base36(w.wait - wait) + "-" + base36(static_cast<std::uint64_t>(w.at - at)) + "-";
        for (const Key& key : w.keys) out += key_hex(key);
        wait = w.wait;
        at = w.at;
    }
    return out;
}

// Accepts the bare "show=..." as well as a whole web address with it after the '#'. This only
// recognises a link; whether it can be read is for parse_show_link to find out.
bool is_show_link(std::string_view text) {
    return text.substr(0, kLinkStart.size()) == kLinkStart || text.find("#show=") != std::string_view::npos;
}

std::optional<ShowRecord> parse_show_link(std::string_view text, std::string& error) {
    if (text.size() > kLongestLink) {
        error = vk::format(tr("too long for a link to a kept show (%zu characters; at most %zu)"), text.size(),
                           static_cast<std::size_t>(kLongestLink));
        return std::nullopt;
    }
    // Drops everything up to and including the '#', so both forms go on from "show=".
    if (const auto hash = text.find("#show="); hash != std::string_view::npos) text = text.substr(hash + 1);
    if (text.substr(0, kLinkStart.size()) != kLinkStart) {
        error = tr("not a link to a kept show (no \"show=\")");
        return std::nullopt;
    }
    text.remove_prefix(kLinkStart.size());
    try {
        return LinkReader(text).read();
    } catch (const Failure& failure) {
        error = vk::format(tr("the link: %s"), failure.message.c_str());
        return std::nullopt;
    }
}

// ---- Keeping a show.

RecordingHost::RecordingHost(Host& inner) : inner_(inner) {
    // Both values are read once, before the show starts, since a replay needs the same start and
    // refresh period to work out the same times.
    record_.start_time_of_day = inner.start_time_of_day();
    record_.refresh = inner.refresh_period();
}

template <class Wait>
Nanos RecordingHost::keep_wait(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key, Wait&& wait) {
    // Counted before the wait begins, so a wait that is broken off has its number too. For a
    // stopped show wait_count is thus the number of the wait it stopped in, where kept_wait_for
    // stops the replay.
    const std::uint64_t number = ++record_.wait_count;
    const std::size_t before = keys.size();
    // Must come before the wait, as it depends on the keys in the buffer now and the wait may add
    // more.
    const Nanos expected = unkept_wait_end(now, deadline, keys, wake_on_key);
    Nanos returned = 0;
    try {
        returned = wait();
    } catch (...) {
        // An exception out of a wait means the show was stopped; record() then reports it as not
        // finished.
        stopped_ = true;
        throw;
    }
    const std::size_t entered = keys.size() > before ? keys.size() - before : 0;
    // The expected end stands unless the host was late by more than kOnTime or a key cut the wait
    // short. Small delays are dropped, and so is an early return without a key. The end is never
    // put before `now`.
    Nanos end = expected;
    if (returned > expected && returned - expected > kOnTime) end = returned;    // a stall
    else if (returned < expected && entered > 0) end = std::max(now, returned);  // woken by a key
    // Waits that went as expected are left out, as the replay gets the same end from
    // unkept_wait_end. Keys are kept even when the wait ended on time, or the replay would not
    // have them.
    if (entered > 0 || end != expected) {
        KeptWait kept{number, end, {}};
        for (std::size_t i = before; i < keys.size(); ++i) kept.keys.push_back(keys.peek(i));
        record_.waits.push_back(std::move(kept));
    }
    // The show gets the time that was recorded, not the one the host returned, so the live run
    // already goes by the clock of its replay.
    return end;
}

Nanos RecordingHost::wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) {
    return keep_wait(now, deadline, keys, wake_on_key,
                     [&] { return inner_.wait_until(now, deadline, keys, wake_on_key); });
}

Nanos RecordingHost::pass_time(Nanos now, Nanos deadline, KeyRing& keys) {
    // Counted in the same sequence as wait_until, and expected to run to its end, as keys do not
    // wake it.
    return keep_wait(now, deadline, keys, false, [&] { return inner_.pass_time(now, deadline, keys); });
}

void RecordingHost::present(const Screen& screen, Nanos now) {
    // Passed on first, so a present that throws is not counted and does not replace the copy of
    // the last picture.
    inner_.present(screen, now);
    ++record_.presents;
    // Hashing is left to the end: a copy of the picture costs far less than its hash at every present.
    last_pixels_.resize(static_cast<std::size_t>(Screen::kWidth) * Screen::kHeight);
    for (int y = 0; y < Screen::kHeight; ++y)
        std::memcpy(&last_pixels_[static_cast<std::size_t>(y) * Screen::kWidth], screen.row(y), Screen::kWidth);
    last_palette_ = screen.palette();
}

// Returns a copy with the end filled in, leaving the recording itself unchanged. The show counts
// as finished unless a wait was left by an exception.
ShowRecord RecordingHost::record() const {
    ShowRecord record = record_;
    record.finished = !stopped_;
    // Without any present there is no picture to hash, and last_picture keeps its initial value.
    if (!last_pixels_.empty())
        record.last_picture =
            hash_of([&](int y) { return &last_pixels_[static_cast<std::size_t>(y) * Screen::kWidth]; }, last_palette_);
    return record;
}

// ---- Playing a kept show.

const KeptWait* kept_wait_for(const ShowRecord& record, std::size_t& next, std::uint64_t wait, Nanos now) {
    // A show stopped in wait 5 has a wait_count of 5, so the replay stops as it enters wait 5.
    // Status 0 marks this as the planned end.
    if (!record.finished && wait >= record.wait_count) throw ShowInterrupted{0, tr("the kept show was stopped here")};
    // A finished show with a wait_count of 5 has no wait 6, so asking for one means the two runs
    // have parted, which is reported with status 1.
    if (record.finished && wait > record.wait_count)
        throw ShowInterrupted{1, tr("the show went astray from the kept show: it waits more often than the kept one")};
    // A null result means that the wait was not kept and its end must be worked out. The caller
    // must ask for each number in turn: if one were skipped, `next` would stay on it and no later
    // wait would match.
    if (next >= record.waits.size() || record.waits[next].wait != wait) return nullptr;
    const KeptWait& kept = record.waits[next++];
    // The show's clock cannot go back, so a kept end before `now` also means that the runs have
    // parted.
    if (kept.at < now)
        throw ShowInterrupted{
            1, vk::format(tr("the show went astray from the kept show: wait %s would end before it begins"),
                          std::to_string(wait).c_str())};
    return &kept;
}

ReplayingHost::ReplayingHost(Host& inner, ShowRecord record) : inner_(inner), record_(std::move(record)) {}

Nanos ReplayingHost::wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) {
    // After a takeover waits are neither counted nor compared with the record, as the show may now
    // go anywhere.
    if (taken_over_) return inner_.wait_until(now, deadline, keys, wake_on_key);
    const KeptWait* kept = nullptr;
    try {
        kept = kept_wait_for(record_, next_, ++waits_, now);
    } catch (const ShowInterrupted& stop) {
        // Only a stray show is a problem; the planned end of a stopped show, with status 0, is
        // passed on without one.
        if (stop.exit_status != 0) problem_ = stop.reason;
        throw;
    }
    const Nanos end = kept ? kept->at : unkept_wait_end(now, deadline, keys, wake_on_key);
    // A wait without end and with no kept key would never finish. Kept times stay below kForever
    // when they come from the readers, so this is an unkept wait for a key.
    if (end == kForever) {
        problem_ = tr("the show went astray from the kept show: it waits for a key the kept one never had");
        throw ShowInterrupted{1, problem_};
    }
    // The viewer's keys go to a buffer of their own: the first one takes the show over.
    KeyRing viewer;
    // Always woken by a key, even where the show's own wait is not, so that a takeover takes
    // effect at once.
    const Nanos returned = inner_.wait_until(now, end, viewer, true);
    if (!viewer.empty()) {
        // The keys move over in the order they were typed. What the record held for this wait is
        // dropped, and the show goes on from the moment the key came.
        taken_over_ = true;
        while (const auto key = viewer.pop()) keys.push(*key);
        return std::max(now, returned);
    }
    // The kept keys go in after the waiting is done, so the show finds them in its buffer when the
    // wait returns, as in the kept run.
    if (kept)
        for (const Key& key : kept->keys) keys.push(key);
    // Returns the recorded or computed end and not the host's own time, so a late host does not
    // shift the show's clock away from the record.
    return end;
}

}  // namespace vk
