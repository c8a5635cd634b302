/*
 * Writes a show record as one line of text starting "show=" and reads such a line back. The writer
 * emits version 2: fields in a fixed order closed by dots, then the kept waits joined by
 * underscores, with wait numbers and times as differences from the wait before. The reader takes
 * the same fields in the same order through one cursor, so a change to the order or the digits on
 * one side needs the same change on the other. It also accepts version 1, which differs only in
 * how the ending is read. Limits on a single field are checked as it is read; rules that tie
 * fields together are left to record_fault at the end.
 */
#include "kept/show_link.h"

#include <charconv>
#include <cstring>
#include <utility>

#include "translation/translation.h"

namespace vk {

// ---- Links.

namespace {

constexpr std::string_view kLinkStart = "show=";
// Read in both directions, so each letter may stand for one ending only: a repeated letter would
// read back as the first entry that has it. Links already handed out depend on these letters.
constexpr std::pair<ShowEnding, char> kEndingLetters[] = {
    {ShowEnding::End, 'e'},    {ShowEnding::Quit, 'q'},  {ShowEnding::Closed, 'c'}, {ShowEnding::WindowLost, 'l'},
    {ShowEnding::Signal, 's'}, {ShowEnding::NewShow, 'n'}, {ShowEnding::Limit, 't'},  {ShowEnding::Astray, 'a'},
};

char letter_of_ending(ShowEnding ending) {
    for (const auto& [e, letter] : kEndingLetters)
        if (e == ending) return letter;
    // Reached only for a value the table lacks; it agrees with the "quit" that ending_word falls
    // back to.
    return 'q';
}

std::optional<ShowEnding> ending_of_letter(char letter) {
    for (const auto& [e, l] : kEndingLetters)
        if (l == letter) return e;
    return std::nullopt;
}
// A digit's position here is its value, for base36 when writing and for number() when reading.
constexpr char kDigits36[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// Digits come out lowest first, so each goes in at the front: 100 is 2 * 36 + 28, giving "2s". The
// loop body runs before the test so that 0 becomes "0" and not an empty field, which the reader
// refuses.
std::string base36(std::uint64_t value) {
    std::string out;
    do {
        out.insert(out.begin(), kDigits36[value % 36]);
        value /= 36;
    } while (value != 0);
    return out;
}

// The character code fills the upper two digits and the scan code the lower two: code 0x1b with
// scan 0 gives "1b00". The fixed width lets keys stand side by side without a separator.
std::string key_hex(const Key& key) {
    return lower_hex(static_cast<unsigned>(static_cast<unsigned char>(key.code)) << 8 | key.scan, 4);
}

// `h` read as lower-case hexadecimal digits, all of them, into `value`.
template <class Number>
bool read_lower_hex(std::string_view h, Number& value) {
    const auto [last, ec] = std::from_chars(h.data(), h.data() + h.size(), value, 16);
    // from_chars stops quietly at the first character it can't use, hence the test that it reached
    // the end. It also takes A-F, which the last test refuses, so a value has one spelling.
    return ec == std::errc{} && last == h.data() + h.size() && h.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Reads the link's parts in order. The first fault ends the reading; error() then names it, with the
// part it is in. (No exception: the page reads links in a build without exception catching.)
class LinkReader {
public:
    explicit LinkReader(std::string_view text) : text_(text) {}

    const std::string& error() const { return error_; }

    // Each field is read only if the one before it succeeded, since every read moves the cursor.
    std::optional<ShowRecord> read() {
        ShowRecord record;
        const auto version = field('.', N_("the version"));
        if (!version) return std::nullopt;
        if (*version != "1" && *version != "2")
            return fail(vk::format(tr("unknown version %s (this program reads versions 1 and 2)"), std::string(*version).c_str()));
        const auto start = number_field('.', N_("the start"), kDay - 1);
        const auto refresh = start ? number_field('.', N_("the refresh period"), kSecond) : std::nullopt;
        if (!refresh) return std::nullopt;
        record.start_time_of_day = *start;
        record.refresh = *refresh;
        // number_field checks only an upper bound, so zero has to be refused here.
        if (record.refresh == 0) return fail(tr("the refresh period is 0"));
        const auto end = field('.', N_("the end"));
        if (!end || !ending(*end, *version == "1", record)) return std::nullopt;
        const auto waits = number_field('.', N_("the count of waits"), INT64_MAX);
        const auto presents = waits ? number_field('.', N_("the count of pictures"), INT64_MAX) : std::nullopt;
        const auto hash = presents ? field('.', N_("the picture's hash")) : std::nullopt;
        if (!hash) return std::nullopt;
        record.wait_count = static_cast<std::uint64_t>(*waits);
        record.presents = static_cast<std::uint64_t>(*presents);
        std::uint64_t value = 0;
        if (hash->size() != 16 || !read_lower_hex(*hash, value))
            return fail(tr("the picture's hash must be 16 digits 0-9, a-f"));
        record.last_picture = value;
        if (!read_waits(record)) return std::nullopt;
        // Catches what no field shows alone, such as a kept wait numbered above wait_count or an
        // ending that doesn't fit its stop point.
        if (const std::string fault = record_fault(record); !fault.empty()) return fail(fault);
        return record;
    }

private:
    // Notes the fault; the reading ends with nothing.
    std::nullopt_t fail(std::string message) {
        // The first message stays, so a later failure can't hide where the reading went wrong.
        if (error_.empty()) error_ = std::move(message);
        return std::nullopt;
    }
    bool refuse(std::string message) {
        fail(std::move(message));
        return false;
    }

    // Version 1 says 1 for a show that ran to its end and 0 for one stopped in its last wait; version 2
    // gives the ending's letter and, for a stop, where it came: "e", or "qw", "cp" ...
    bool ending(std::string_view text, bool v1, ShowRecord& record) {
        if (v1) {
            if (text != "0" && text != "1") return refuse(tr("the end must be 0 or 1"));
            // Version 1 doesn't say why a show stopped, so "0" is read as Closed. The two fields
            // are set as a pair because record_fault accepts StopPoint::None with End and with no
            // other ending.
            record.ended = text == "1" ? ShowEnding::End : ShowEnding::Closed;
            record.stopped_in = text == "1" ? StopPoint::None : StopPoint::Wait;
            return true;
        }
        const auto ended = text.empty() ? std::nullopt : ending_of_letter(text[0]);
        const std::string_view point = text.empty() ? text : text.substr(1);
        // Only the spelling is judged here: "ew" and a bare "q" both pass, and record_fault
        // refuses them afterwards.
        if (!ended || point.size() > 1 || (!point.empty() && point != "w" && point != "p"))
            return refuse(vk::format(tr("unknown ending \"%s\""), std::string(text).c_str()));
        record.ended = *ended;
        record.stopped_in = point.empty() ? StopPoint::None : point == "w" ? StopPoint::Wait : StopPoint::Present;
        return true;
    }

    // Adds the steps up again: "3-a-1b00_2-5-" gives wait 3 at time 10 with one key, then wait 5
    // at time 15 with none.
    bool read_waits(ShowRecord& record) {
        std::uint64_t wait = 0;
        Nanos at = 0;
        while (!done_) {
            const auto one = field('_', "a wait");
            if (!one) return false;
            if (one->empty()) {
                // The dot after the hash is always written, so a record without waits leaves one
                // empty last part. An empty part anywhere else, as after a trailing underscore, is
                // an error.
                if (done_ && record.waits.empty()) break;  // no kept waits at all
                return refuse(tr("an empty wait"));
            }
            const auto dash = one->find('-'), dash2 = one->find('-', dash == std::string_view::npos ? dash : dash + 1);
            if (dash == std::string_view::npos || dash2 == std::string_view::npos)
                return refuse(tr("a wait must be STEP-TIME-KEYS"));
            const auto step = number(one->substr(0, dash), N_("a wait's step"), INT64_MAX);
            const auto later = step ? number(one->substr(dash + 1, dash2 - dash - 1), N_("a wait's time"), kForever - 1)
                                    : std::nullopt;
            if (!later) return false;
            // A step of 0 would repeat the previous wait's number, or number the first wait 0. A
            // time step of 0 is allowed.
            if (*step == 0) return refuse(tr("the waits are out of order"));
            // Compared by subtraction before anything is added, so neither sum can overflow.
            if (wait > static_cast<std::uint64_t>(INT64_MAX) - static_cast<std::uint64_t>(*step) || at > kForever - 1 - *later)
                return refuse(tr("a wait beyond the end of time"));
            wait += static_cast<std::uint64_t>(*step);
            at += *later;
            KeptWait kept{wait, at, {}};
            if (!read_keys(one->substr(dash2 + 1), kept.keys)) return false;
            record.waits.push_back(std::move(kept));
        }
        return true;
    }

    bool read_keys(std::string_view keys, std::vector<Key>& out) {
        if (keys.size() % 4 != 0) return refuse(tr("a key must be 4 hexadecimal digits"));
        if (keys.size() / 4 > KeyRing::kCapacity) return refuse(tr("more keys in one wait than the keyboard buffer holds"));
        // Four digits a turn, two for the code and two for the scan code; the length test above
        // keeps both substr calls inside the text.
        for (std::size_t i = 0; i < keys.size(); i += 4) {
            unsigned code = 0, scan = 0;
            const std::string_view c = keys.substr(i, 2), sc = keys.substr(i + 2, 2);
            if (!read_lower_hex(c, code) || !read_lower_hex(sc, scan)) return refuse(tr("a key must be 4 hexadecimal digits"));
            // A key has a character or a scan code, never both: anything else no host ever typed.
            if (code != 0 && scan != 0)
                return refuse(vk::format(tr("unknown key %s"), std::string(keys.substr(i, 4)).c_str()));
            out.push_back({static_cast<char>(code), static_cast<std::uint8_t>(scan)});
        }
        return true;
    }

    // The text up to the next `separator` (or the end, which only the waits may reach).
    std::optional<std::string_view> field(char separator, const char* what) {
        const auto end = done_ ? std::string_view::npos : text_.find(separator, pos_);
        // A missing dot means the link was cut short, whereas the last wait has no underscore
        // after it and runs to the end of the text.
        if (done_ || (end == std::string_view::npos && separator != '_'))
            return fail(vk::format(tr("the link ends before %s"), tr(what)));
        const std::string_view part =
            text_.substr(pos_, end == std::string_view::npos ? std::string_view::npos : end - pos_);
        // done_ is kept apart from pos_ because after a final separator pos_ already equals the
        // text's size while one empty part is still to be returned.
        if (end == std::string_view::npos) done_ = true;
        else pos_ = end + 1;
        return part;
    }

    std::optional<Nanos> number_field(char separator, const char* what, Nanos largest) {
        const auto digits = field(separator, what);
        return digits ? number(*digits, what, largest) : std::nullopt;
    }

    std::optional<Nanos> number(std::string_view digits, const char* what, Nanos largest) {
        // Thirteen base 36 digits are enough for INT64_MAX. Refusing leading zeros keeps one
        // spelling per number.
        if (digits.empty() || digits.size() > 13 || (digits.size() > 1 && digits[0] == '0'))
            return fail(vk::format(tr("%s is no number"), tr(what)));
        std::uint64_t value = 0;
        for (const char c : digits) {
            const char* at = std::strchr(kDigits36, c);
            // strchr also finds the string's closing null, so without the first test a null
            // character in the text would count as digit 36.
            if (c == '\0' || at == nullptr) return fail(vk::format(tr("%s is no number"), tr(what)));
            const auto digit = static_cast<std::uint64_t>(at - kDigits36);
            // Tests before multiplying, so value never passes the limit or wraps. With "2s" and a
            // limit of 99, (99 - 28) / 36 is 1 and the 2 read so far is refused; with a limit of
            // 100 it is 2 and passes.
            if (value > (static_cast<std::uint64_t>(largest) - digit) / 36)
                return fail(vk::format(tr("%s is out of range"), tr(what)));
            value = value * 36 + digit;
        }
        return static_cast<Nanos>(value);
    }

    // A view, not a copy: the caller's text must outlive the reader, and the parts field() returns
    // point into it.
    std::string_view text_;
    std::size_t pos_ = 0;
    bool done_ = false;
    std::string error_;
};

}  // namespace

std::string show_record_link(const ShowRecord& record) {
    std::string out(kLinkStart);
    std::string ending(1, letter_of_ending(record.ended));
    if (record.stopped_in != StopPoint::None) ending += record.stopped_in == StopPoint::Wait ? 'w' : 'p';
    out += "2." + base36(static_cast<std::uint64_t>(record.start_time_of_day)) + "." +
           base36(static_cast<std::uint64_t>(record.refresh)) + "." + ending + "." +
           base36(record.wait_count) + "." + base36(record.presents) + "." + hex64(record.last_picture) + ".";
    std::uint64_t wait = 0;
    Nanos at = 0;
    for (std::size_t i = 0; i < record.waits.size(); ++i) {
        const KeptWait& w = record.waits[i];
        if (i) out += '_';
        // Both differences are taken from the previous wait, starting at 0, so waits must be in
        // rising order of number with times that never fall; a backward step would wrap to a huge
        // unsigned value.
        out += base36(w.wait - wait) + "-" + base36(static_cast<std::uint64_t>(w.at - at)) + "-";
        for (const Key& key : w.keys) out += key_hex(key);
        wait = w.wait;
        at = w.at;
    }
    return out;
}

bool is_show_link(std::string_view text) {
    return text.substr(0, kLinkStart.size()) == kLinkStart || text.find("#show=") != std::string_view::npos;
}

std::optional<ShowRecord> parse_show_link(std::string_view text, std::string& error) {
    // Checked before any searching or parsing, which bounds the work done on a text of any length.
    if (text.size() > kLongestLink) {
        error = vk::format(tr("too long for a link to a kept show (%zu characters; at most %zu)"), text.size(),
                           static_cast<std::size_t>(kLongestLink));
        return std::nullopt;
    }
    // Drops an address up to and including the '#', so both accepted forms begin with "show=" from
    // here on.
    if (const auto hash = text.find("#show="); hash != std::string_view::npos) text = text.substr(hash + 1);
    if (text.substr(0, kLinkStart.size()) != kLinkStart) {
        error = tr("not a link to a kept show (no \"show=\")");
        return std::nullopt;
    }
    text.remove_prefix(kLinkStart.size());
    LinkReader reader(text);
    auto record = reader.read();
    // On success error is left as the caller had it, so the returned optional is what tells the
    // outcome.
    if (!record) error = vk::format(tr("the link: %s"), reader.error().c_str());
    return record;
}

}  // namespace vk
