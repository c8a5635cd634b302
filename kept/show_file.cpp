#include "kept/show_file.h"

#include <fcntl.h>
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

namespace vk {

namespace {

constexpr std::string_view kFormat = "vorkandelita show";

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

struct Failure {
    std::string message;
};

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    ShowRecord read() {
        ShowRecord record;
        bool format = false, version = false, start = false, seed = false, refresh = false, waits = false,
             finished = false, wait_count = false, presents = false, last_picture = false;
        std::string seed_text;
        std::size_t seed_at = 0;
        object([&](const std::string& name) {
            if (name == "format") {
                once(format, name);
                const std::size_t at = here();
                if (string() != kFormat) fail_at(at, "this is not a kept show of vorkandelita");
            } else if (name == "version") {
                once(version, name);
                const std::size_t at = here();
                const std::uint64_t v = integer();
                if (v != static_cast<std::uint64_t>(ShowRecord::kVersion))
                    fail_at(at, "unknown version " + std::to_string(v) + " (this program reads version " +
                                    std::to_string(ShowRecord::kVersion) + ")");
            } else if (name == "start") {
                once(start, name);
                record.start_time_of_day = time(kDay - 1, "the start time of day");
            } else if (name == "seed") {
                once(seed, name);
                seed_at = here();
                seed_text = number();
            } else if (name == "refresh") {
                once(refresh, name);
                const std::size_t at = here();
                record.refresh = time(kSecond, "the refresh period");
                if (record.refresh == 0) fail_at(at, "the refresh period is 0");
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
                fail("unknown field \"" + name + "\"");
            }
        });
        skip_space();
        if (pos_ != text_.size()) fail("more after the end of the show");
        const std::pair<bool, const char*> fields[] = {
            {format, "format"},     {version, "version"},
            {start, "start"},       {seed, "seed"},
            {refresh, "refresh"},   {waits, "waits"},
            {finished, "finished"}, {wait_count, "wait_count"},
            {presents, "presents"}, {last_picture, "last_picture"},
        };
        for (const auto& [present, field] : fields)
            if (!present) throw Failure{std::string("the field \"") + field + "\" is missing"};
        if (!record.waits.empty() && record.waits.back().wait > record.wait_count)
            throw Failure{"wait " + std::to_string(record.waits.back().wait) + " is after the last wait (" +
                          std::to_string(record.wait_count) + ")"};
        // The text is a JSON number by now; the programs never change the C locale, whose point is '.'.
        char* end = nullptr;
        const float read_seed = std::strtof(seed_text.c_str(), &end);
        if (end != seed_text.c_str() + seed_text.size() || read_seed != seed_of(record))
            fail_at(seed_at, "the seed " + seed_text + " is not the one this show starts from");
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
        if (at >= text_.size()) throw Failure{"the file ends too soon: " + message};
        throw Failure{"line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + message};
    }

    void once(bool& seen, const std::string& name) {
        if (seen) fail("the field \"" + name + "\" is given twice");
        seen = true;
    }

    void skip_space() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }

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
            if (pos_ == text_.size()) fail("the file ends inside a string");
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
                fail("unsupported escape in a string");
            }
            if (c < ' ' || c > '~') fail("a string may hold only printable ASCII");
            if (out.size() == 64) fail("a string longer than any this file holds");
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
        const std::size_t first = pos_;
        const std::size_t whole = digits();
        if (whole == 0) fail("a number expected");
        if (whole > 1 && text_[first] == '0') fail("a number with a leading zero");
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            if (digits() == 0) fail("digits expected after the decimal point");
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            if (digits() == 0) fail("digits expected in the exponent");
        }
        if (pos_ - start > 40) fail_at(start, "a number longer than any this file holds");
        return std::string(text_.substr(start, pos_ - start));
    }

    // A whole number 0 .. 2^63 - 1, written without fraction or exponent.
    std::uint64_t integer() {
        skip_space();
        const std::size_t at = here();
        const std::string text = number();
        std::uint64_t value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec == std::errc::result_out_of_range ||
            (ec == std::errc{} && value > static_cast<std::uint64_t>(INT64_MAX)))
            fail_at(at, "the number " + text + " is too large");
        if (ec != std::errc{} || end != text.data() + text.size())
            fail_at(at, "a whole number 0 or more expected, not " + text);
        return value;
    }

    Nanos time(Nanos largest, const char* what) {
        skip_space();
        const std::size_t at = here();
        const std::uint64_t value = integer();
        if (value > static_cast<std::uint64_t>(largest)) fail_at(at, std::string(what) + " is out of range");
        return static_cast<Nanos>(value);
    }

    bool boolean() {
        skip_space();
        if (text_.substr(pos_, 4) == "true") return pos_ += 4, true;
        if (text_.substr(pos_, 5) == "false") return pos_ += 5, false;
        fail("true or false expected");
    }

    std::uint64_t hash() {
        skip_space();
        const std::size_t at = here();
        const std::string text = string();
        std::uint64_t value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
        const bool lower = text.find_first_not_of("0123456789abcdef") == std::string::npos;
        if (text.size() != 16 || !lower || ec != std::errc{} || end != text.data() + text.size())
            fail_at(at, "the picture's hash must be 16 digits 0-9, a-f");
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
                const Key key = p.size() == 5 ? Key::character(static_cast<char>(value))
                                              : Key::extended(static_cast<std::uint8_t>(value));
                if (key_name(key) == name) return key;
            }
        }
        fail_at(at, "unknown key \"" + name + "\"");
    }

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
                    kept.at = time(kForever - 1, "a wait's time");
                } else if (name == "keys") {
                    once(keys, name);
                    array([&] {
                        if (kept.keys.size() == KeyRing::kCapacity)
                            fail("more keys in one wait than the keyboard buffer holds");
                        kept.keys.push_back(key());
                    });
                } else {
                    fail("unknown field \"" + name + "\" in a wait");
                }
            });
            if (!wait || !when || !keys) fail_at(at, "a wait needs \"wait\", \"at\" and \"keys\"");
            if (kept.wait == 0) fail_at(at, "waits are counted from 1");
            if (!waits.empty() && kept.wait <= waits.back().wait) fail_at(at, "the waits are out of order");
            if (!waits.empty() && kept.at < waits.back().at) fail_at(at, "the times are out of order");
            waits.push_back(std::move(kept));
        });
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<ShowRecord> parse_show_record(std::string_view text, std::string& error) {
    if (text.size() > ShowRecord::kLargestFile) {
        error = "too large for a kept show (" + std::to_string(text.size()) + " bytes; at most " +
                std::to_string(ShowRecord::kLargestFile) + ")";
        return std::nullopt;
    }
    try {
        return Reader(text).read();
    } catch (const Failure& failure) {
        error = failure.message;
        return std::nullopt;
    }
}

std::optional<ShowRecord> read_show_record(const std::string& path, std::string& error) {
    if (is_show_link(path)) return parse_show_link(path, error);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        error = "cannot read " + path + ": " + std::strerror(EISDIR);
        return std::nullopt;
    }
    // One byte more than the limit tells a file that is too large, whatever its kind (a pipe has no size).
    std::string text(ShowRecord::kLargestFile + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read " + path + ": " + std::strerror(errno);
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > ShowRecord::kLargestFile) {
        error = path + ": too large for a kept show (more than " + std::to_string(ShowRecord::kLargestFile) + " bytes)";
        return std::nullopt;
    }
    text.resize(got);
    auto record = parse_show_record(text, error);
    if (!record) error = path + ": " + error;
    return record;
}

}  // namespace vk
