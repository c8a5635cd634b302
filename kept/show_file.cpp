/*
 * Writes a show's record as JSON text and reads such text back, from memory, a file, a pipe or a
 * show link. read_show_record tells a link from a file, reads the file whole within a size limit
 * and hands the text to parse_show_record, which runs a Reader over it. The Reader walks forward
 * through the text with one position, takes the fields in whatever order they come and checks what
 * depends on several of them after the closing brace. A fault in the text is thrown as a Failure,
 * which parse_show_record turns into an error message and an empty result.
 */
#include "kept/show_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "kept/show_link.h"
#include "platform/key_names.h"
#include "translation/translation.h"

namespace vk {

namespace {

constexpr std::string_view kFormat = "vorkandelita show";

// Escapes just the quote and the backslash, the two escapes that Reader::string accepts; other
// characters go out as they are, so the text must be printable ASCII to be read back.
void add_string(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

}  // namespace

std::string show_record_json(const ShowRecord& record) {
    std::string out = "{\"format\": ";
    add_string(out, kFormat);
    // The seed is worked out from the record rather than stored in it. The reader works it out
    // again and refuses a text whose seed disagrees, so a change to seed_of makes older files
    // unreadable.
    const std::string seed = seed_text(seed_of(record));
    out += ", \"version\": " + std::to_string(ShowRecord::kVersion) +
           ", \"start\": " + std::to_string(record.start_time_of_day) + ", \"seed\": " + seed +
           ", \"refresh\": " + std::to_string(record.refresh) + ",\n \"waits\": [";
    for (std::size_t i = 0; i < record.waits.size(); ++i) {
        const KeptWait& w = record.waits[i];
        out += i == 0 ? "\n  " : ",\n  ";
        out += "{\"wait\": " + std::to_string(w.wait) + ", \"at\": " + std::to_string(w.at) + ", \"keys\": [";
        for (std::size_t k = 0; k < w.keys.size(); ++k) {
            if (k) out += ", ";
            add_string(out, key_name(w.keys[k]));
        }
        out += "]}";
    }
    // Without waits the bracket closes on the same line, giving "[]"; otherwise it stands on a
    // line of its own after the last wait.
    out += record.waits.empty() ? "],\n" : "\n ],\n";
    // The hash is written as a string of hex digits, not as a number: it may use all 64 bits,
    // while the reader's integers stop at 2^63 - 1.
    out += std::string(" \"ended\": \"") + std::string(ending_word(record.ended)) + "\", \"stopped_in\": \"" +
           std::string(stop_point_word(record.stopped_in)) + "\", \"wait_count\": " + std::to_string(record.wait_count) +
           ", \"presents\": " + std::to_string(record.presents) + ", \"last_picture\": \"" +
           hex64(record.last_picture) + "\"}\n";
    return out;
}

// ---- Reading: a strict reader of exactly this one shape of JSON. Anything else is refused with the
// line and column where it went wrong, and no record comes out of a text with any fault in it.

namespace {

// Carries the finished, translated message from the place of the fault out through the nested
// readers to parse_show_record.
struct Failure {
    std::string message;
};

// Reads one text once. Every value reader starts at pos_, skips the space before its value and
// leaves pos_ just behind it, which is what lets object and array call them in turn.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    ShowRecord read() {
        Fields seen;
        ShowRecord record;
        object([&](const std::string& name) { field(name, seen, record); });
        skip_space();
        if (pos_ != text_.size()) fail(tr("more after the end of the show"));
        // This comes before the seed is compared, since the comparison needs the seed's text and a
        // record with all its fields.
        check_complete(seen, record);
        // The text is a JSON number by now; the programs never change the C locale, whose point is '.'.
        char* end = nullptr;
        // The seed is compared as a float, so a text with other digits that round to the same
        // float is accepted too.
        const float read_seed = std::strtof(seen.seed_text.c_str(), &end);
        if (end != seen.seed_text.c_str() + seen.seed_text.size() || read_seed != seed_of(record))
            fail_at(seen.seed_at, vk::format(tr("the seed %s is not the one this show starts from"), seen.seed_text.c_str()));
        return record;
    }

private:
    // The fields read so far; a field given twice is refused.
    struct Fields {
        // 0 stands for not read yet; that works because once_version refuses a written version 0.
        std::uint64_t version = 0;
        bool format = false, start = false, seed = false, refresh = false, waits = false, finished = false,
             ended = false, stopped_in = false, wait_count = false, presents = false, last_picture = false;
        std::string seed_text;
        // Kept because the seed is judged when pos_ is already at the end of the text, where an
        // error would be reported as a file that ends too soon.
        std::size_t seed_at = 0;
    };

    // Called by object with the name and the colon already read; each branch must read exactly one
    // value. Names not known here go on to end_field, which refuses those it does not know either.
    void field(const std::string& name, Fields& seen, ShowRecord& record) {
        if (name == "format") {
            once(seen.format, name);
            // The place is taken before the value is read, so that the error points at its
            // beginning and not behind it.
            const std::size_t at = here();
            if (string() != kFormat) fail_at(at, tr("this is not a kept show of vorkandelita"));
        } else if (name == "version") {
            once_version(seen);
        } else if (name == "start") {
            once(seen.start, name);
            // The largest value is itself allowed, so the start runs from 0 to one nanosecond
            // short of a full day.
            record.start_time_of_day = time(kDay - 1, N_("the start time of day"));
        } else if (name == "seed") {
            once(seen.seed, name);
            seen.seed_at = here();
            // Only the text is kept for now: the fields the seed is derived from may still follow.
            seen.seed_text = number();
        } else if (name == "refresh") {
            once(seen.refresh, name);
            const std::size_t at = here();
            record.refresh = time(kSecond, N_("the refresh period"));
            // time lets 0 through, so the lower bound needs a check of its own.
            if (record.refresh == 0) fail_at(at, tr("the refresh period is 0"));
        } else if (name == "waits") {
            once(seen.waits, name);
            kept_waits(record.waits);
        } else {
            end_field(name, seen, record);
        }
    }

    // The version may come after fields that depend on it, so those are taken as they are and
    // checked against it in check_complete.
    void once_version(Fields& seen) {
        if (seen.version != 0) fail(tr("the field \"version\" is given twice"));
        const std::size_t at = here();
        seen.version = integer();
        if (seen.version != 1 && seen.version != static_cast<std::uint64_t>(ShowRecord::kVersion))
            fail_at(at, vk::format(tr("unknown version %s (this program reads versions 1 to %s)"),
                                   std::to_string(seen.version).c_str(), std::to_string(ShowRecord::kVersion).c_str()));
    }

    // The fields after the waits: how the show ended and what it showed.
    void end_field(const std::string& name, Fields& seen, ShowRecord& record) {
        if (name == "finished") {
            once(seen.finished, name);
            // Version 1 tells only whether the show finished. True becomes End with no stopping
            // point, false becomes Closed in a wait. A text that mixes this with "ended" or
            // "stopped_in" could overwrite these values, but check_complete refuses it in either
            // version.
            const bool finished = boolean();
            record.ended = finished ? ShowEnding::End : ShowEnding::Closed;
            record.stopped_in = finished ? StopPoint::None : StopPoint::Wait;
        } else if (name == "ended") {
            once(seen.ended, name);
            const std::size_t at = here();
            const auto ending = ending_named(string());
            if (!ending) fail_at(at, tr("unknown ending (\"end\", \"quit\", \"closed\", \"window lost\", \"signal\", "
                                        "\"new show\", \"limit\" or \"astray\" expected)"));
            record.ended = *ending;
        } else if (name == "stopped_in") {
            once(seen.stopped_in, name);
            const std::size_t at = here();
            const auto point = stop_point_named(string());
            if (!point) fail_at(at, tr("\"none\", \"wait\" or \"present\" expected"));
            record.stopped_in = *point;
        } else if (name == "wait_count") {
            once(seen.wait_count, name);
            record.wait_count = integer();
        } else if (name == "presents") {
            once(seen.presents, name);
            record.presents = integer();
        } else if (name == "last_picture") {
            once(seen.last_picture, name);
            record.last_picture = hash();
        } else {
            fail(vk::format(tr("unknown field \"%s\""), name.c_str()));
        }
    }

    void check_complete(const Fields& seen, const ShowRecord& record) const {
        const bool v1 = seen.version == 1;
        // A pair is true when the field was read or the version does not ask for it: "finished" is
        // required in version 1 alone, "ended" and "stopped_in" in the other. The first false pair
        // in this order is the one reported.
        const std::pair<bool, const char*> fields[] = {
            {seen.format, "format"},         {seen.version != 0, "version"},
            {seen.start, "start"},           {seen.seed, "seed"},
            {seen.refresh, "refresh"},       {seen.waits, "waits"},
            {!v1 || seen.finished, "finished"}, {v1 || seen.ended, "ended"},
            {v1 || seen.stopped_in, "stopped_in"}, {seen.wait_count, "wait_count"},
            {seen.presents, "presents"},     {seen.last_picture, "last_picture"},
        };
        for (const auto& [present, field] : fields)
            if (!present) throw Failure{vk::format(tr("the field \"%s\" is missing"), field)};
        if (v1 && (seen.ended || seen.stopped_in))
            throw Failure{tr("version 1 has \"finished\", not \"ended\" or \"stopped_in\"")};
        if (!v1 && seen.finished) throw Failure{tr("the field \"finished\" is version 1's; this is version 2")};
        // The record is judged as a whole only now, when no field is still at its default for want
        // of being read. These faults belong to no single place, so they carry no line or column.
        if (const std::string fault = record_fault(record); !fault.empty()) throw Failure{fault};
    }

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
        // A fault at or past the last byte has no character to point at, so the message says that
        // the text ended.
        if (at >= text_.size()) throw Failure{vk::format(tr("the file ends too soon: %s"), message.c_str())};
        throw Failure{vk::format(tr("line %zu, column %zu: %s"), line, column, message.c_str())};
    }

    void once(bool& seen, const std::string& name) {
        if (seen) fail(vk::format(tr("the field \"%s\" is given twice"), name.c_str()));
        seen = true;
    }

    void skip_space() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }

    // Looks without taking: pos_ moves over space but stays on the character, so the caller must
    // step past it.
    bool next_is(char c) {
        skip_space();
        return pos_ < text_.size() && text_[pos_] == c;
    }

    void expect(char c) {
        if (!next_is(c)) fail(vk::format(tr("'%c' expected"), c));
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
        // After a comma the loop goes back to reading a name, so a comma before the closing brace
        // is refused, as JSON demands.
        for (;;) {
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
        // A comma must be followed by another item here as well, so "[1,]" is refused by the
        // item's own reader.
        for (;;) {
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
            // Must come before the character is looked at: an unclosed string would otherwise be
            // read past its end.
            if (pos_ == text_.size()) fail(tr("the file ends inside a string"));
            const char c = text_[pos_];
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (c == '\\') {
                if (pos_ + 1 < text_.size() && (text_[pos_ + 1] == '"' || text_[pos_ + 1] == '\\')) {
                    out += text_[pos_ + 1];
                    pos_ += 2;
                    continue;
                }
                fail(tr("unsupported escape in a string"));
            }
            // Bytes from 0x80 up are refused whether char is signed or not: they are then either
            // below the space or above '~'.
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
        auto digits = [&] {
            const std::size_t from = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
            return pos_ - from;
        };
        if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
        // Taken after the minus sign, so that "-05" is refused for its leading zero just as "05"
        // is, while "0" and "0.5" pass.
        const std::size_t first = pos_;
        const std::size_t whole = digits();
        if (whole == 0) fail(tr("a number expected"));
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
        // The text is returned unconverted because its readers differ: integer takes whole numbers
        // alone, while the seed may have a fraction or an exponent.
        return std::string(text_.substr(start, pos_ - start));
    }

    // A whole number 0 .. 2^63 - 1, written without fraction or exponent.
    std::uint64_t integer() {
        skip_space();
        const std::size_t at = here();
        const std::string text = number();
        std::uint64_t value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The bound is that of a signed 64-bit number, so that time can cast the value without a
        // change of sign. 2^63 would still fit the unsigned type, but is refused here.
        if (ec == std::errc::result_out_of_range ||
            (ec == std::errc{} && value > static_cast<std::uint64_t>(INT64_MAX)))
            fail_at(at, vk::format(tr("the number %s is too large"), text.c_str()));
        // Catches what number allows but a count may not be: "-1" does not convert to an unsigned
        // value at all, and "1e5" converts to 1 but stops at the e, short of the end.
        if (ec != std::errc{} || end != text.data() + text.size())
            fail_at(at, vk::format(tr("a whole number 0 or more expected, not %s"), text.c_str()));
        return value;
    }

    // Both bounds are inclusive, from 0 to largest. The caller marks what with N_ so that it can
    // be translated, and the translation is looked up here, only when it is needed.
    Nanos time(Nanos largest, const char* what) {
        skip_space();
        const std::size_t at = here();
        const std::uint64_t value = integer();
        if (value > static_cast<std::uint64_t>(largest)) fail_at(at, vk::format(tr("%s is out of range"), tr(what)));
        return static_cast<Nanos>(value);
    }

    bool boolean() {
        skip_space();
        // Only the word itself is compared; in "truex" the x is left for the enclosing object,
        // which expects a comma or a brace there.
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
        // from_chars would also take capitals and fewer digits. Asking for 16 lower-case digits
        // leaves each hash a single spelling, and 16 hex digits cannot overflow 64 bits.
        const bool lower = text.find_first_not_of("0123456789abcdef") == std::string::npos;
        if (text.size() != 16 || !lower || ec != std::errc{} || end != text.data() + text.size())
            fail_at(at, tr("the picture's hash must be 16 digits 0-9, a-f"));
        return value;
    }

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
                // The length tells the two prefixes apart: "code " has 5 characters and gives a
                // character key, "scan code " has 10 and gives an extended one.
                const Key key = p.size() == 5 ? Key::character(static_cast<char>(value))
                                              : Key::extended(static_cast<std::uint8_t>(value));
                // The key counts only if key_name writes it back letter for letter. The number
                // alone would also let through a code whose key has a name of its own, or one with
                // needless leading zeros.
                if (key_name(key) == name) return key;
            }
        }
        fail_at(at, vk::format(tr("unknown key \"%s\""), name.c_str()));
    }

    void kept_waits(std::vector<KeptWait>& waits) {
        array([&] {
            // The beginning of the wait's object; the checks made after its closing brace report
            // this place.
            const std::size_t at = here();
            KeptWait kept;
            bool wait = false, when = false, keys = false;
            object([&](const std::string& name) {
                if (name == "wait") {
                    once(wait, name);
                    kept.wait = integer();
                } else if (name == "at") {
                    once(when, name);
                    kept.at = time(kLatestKeptTime, N_("a wait's time"));
                } else if (name == "keys") {
                    once(keys, name);
                    array([&] {
                        // Checked before the next key is read, so a wait may hold exactly
                        // kCapacity keys and the one after that is refused.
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
            // Wait numbers must rise strictly. ReplayingHost compares each wait only with the next
            // kept one, so a number that repeats or goes back would never be met and would hold up
            // those behind it.
            if (!waits.empty() && kept.wait <= waits.back().wait) fail_at(at, tr("the waits are out of order"));
            // Equal times are allowed, since a wait may end at the moment the one before it did.
            if (!waits.empty() && kept.at < waits.back().at) fail_at(at, tr("the times are out of order"));
            waits.push_back(std::move(kept));
        });
    }

    // A view, not a copy: the text must outlive the Reader.
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

// On failure the result is empty and error says why; on success error is left as it was. The size
// is checked before a byte-order mark is dropped, and columns are counted without the mark.
std::optional<ShowRecord> parse_show_record(std::string_view text, std::string& error) {
    if (text.size() > ShowRecord::kLargestFile) {
        error = vk::format(tr("too large for a kept show (%zu bytes; at most %zu)"), text.size(),
                           static_cast<std::size_t>(ShowRecord::kLargestFile));
        return std::nullopt;
    }
    // Some editors begin a UTF-8 file with a byte-order mark; it says nothing the file needs.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    try {
        return Reader(text).read();
    } catch (const Failure& failure) {
        error = failure.message;
        return std::nullopt;
    }
}

namespace {

// Closes the descriptor on every way out of read_show_record once the file is open.
struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
};

// Reads all of `fd` up to `limit` bytes (one more tells a file that is too large, whatever its kind: a pipe
// has no size). A FIFO or a pipe may keep the reader waiting for its writer: while it waits, a readable
// `stop_fd` ends the read at once, with `stopped` set.
bool read_whole(int fd, int stop_fd, std::string& text, std::size_t limit, bool& stopped) {
    // With one byte more than the limit, a text that fills the buffer shows the caller that the
    // input is too large, without reading the rest of it.
    text.assign(limit + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
        // Waits without a time limit; the stop descriptor is left out of the count when it is
        // negative.
        const int ready = ::poll(fds, stop_fd >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
        // Looked at before the read, so a stop wins when both are ready. A hang-up or an error on
        // the stop descriptor counts as a stop too.
        if (stop_fd >= 0 && fds[1].revents != 0) return stopped = true, false;
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        // The descriptor does not block, so a read may find nothing after all; EAGAIN means going
        // back to poll, not a failure.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    // Cuts off the zero bytes the buffer was filled with, which the parser would take for more
    // text.
    text.resize(got);
    return true;
}

}  // namespace

std::optional<ShowRecord> read_show_record(const std::string& path, std::string& error, int stop_fd) {
    // A file of that name is read as the file, however much its name looks like a link.
    struct stat st {};
    if (is_show_link(path) && ::stat(path.c_str(), &st) != 0) return parse_show_link(path, error);
    // Not blocking in open: a FIFO without a writer would hold the program there, deaf to a stop.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = vk::format(tr("cannot read %s: %s"), path.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    const Closer closer{fd};
    // Opening a directory for reading succeeds, so it is caught here and reported with the
    // system's own words for it.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        error = vk::format(tr("cannot read %s: %s"), path.c_str(), std::strerror(EISDIR));
        return std::nullopt;
    }
    std::string text;
    bool stopped = false;
    if (!read_whole(fd, stop_fd, text, ShowRecord::kLargestFile, stopped)) {
        // Without a stop, errno still holds the reason that poll or read failed.
        error = stopped ? vk::format(tr("stopped while reading %s"), path.c_str())
                        : vk::format(tr("cannot read %s: %s"), path.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    if (text.size() > ShowRecord::kLargestFile) {
        error = vk::format(tr("%s: too large for a kept show (more than %zu bytes)"), path.c_str(),
                           static_cast<std::size_t>(ShowRecord::kLargestFile));
        return std::nullopt;
    }
    auto record = parse_show_record(text, error);
    // The parser knows only lines and columns, so the path is put in front here.
    if (!record) error = path + ": " + error;
    return record;
}

}  // namespace vk
