/*
 * Turns message text into what a box can show, in three passes over UTF-16 code units: shorten,
 * write out the characters that would disturb the line, then add places to wrap. Shortening comes
 * first, so the later passes handle a few hundred units at most however long the input is. The
 * wrap pass comes last because a written-out name such as "<U+2028>" lengthens a run. UTF-8
 * callers are converted on the way in and back on the way out, with U+FFFD standing for malformed
 * input. The functions share no state.
 */
#include "boxtext.h"

#include "errors.h"

namespace cellsim {

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The characters a line may break at: the Unicode separators (Zs, Zl, Zp)
// and the white-space controls.
bool IsSpace(char16_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Takes the four hex digits from the highest down, so 0x202E gives "<U+202E>". Four are enough for
// one code unit.
void AppendCodeName(std::u16string& out, char16_t code)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    out += u"<U+";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += static_cast<char16_t>(Hex[(code >> shift) & 0xF]);
    out += u'>';
}

} // namespace

std::u16string DisplayedBoxText(std::u16string_view text)
{
    std::u16string kept;
    // 500 units are kept whole; 501 become 200 + 1 + 50 = 251. Either part grows by one unit when
    // its cut would fall between the halves of a surrogate pair. A text this long keeps both cut
    // indexes inside it.
    if (text.size() > static_cast<std::size_t>(DisplayedTextLimit)) {
        std::size_t headEnd = DisplayedHead;
        if (IsLowSurrogate(text[headEnd]) && IsHighSurrogate(text[headEnd - 1]))
            ++headEnd;
        std::size_t tailStart = text.size() - DisplayedTail;
        if (IsLowSurrogate(text[tailStart]) && IsHighSurrogate(text[tailStart - 1]))
            --tailStart;
        kept.append(text.substr(0, headEnd));
        kept += u'\u2026';
        kept.append(text.substr(tailStart));
    } else {
        kept = text;
    }

    // The left-to-right mark makes the line's direction that of the message,
    // whatever script the quoted text starts with.
    std::u16string shown(1, u'\u200E');
    shown.reserve(kept.size() + 1);
    for (const char16_t code : kept) {
        const bool breaksLine = code == 0x85 || code == 0x2028 || code == 0x2029;
        // Embeddings, overrides and isolates would reorder the rest of the line.
        const bool reorders = (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
        if ((code < 0x20 && code != u'\t') || code == 0x7F) {
            shown += u'^';
            // Flipping bit 0x40 gives the caret letter: 0x0A becomes 0x4A, "J", and 0x7F becomes
            // 0x3F, "?".
            shown += static_cast<char16_t>(code ^ 0x40); // ^@ … ^_, ^?
        } else if ((code >= 0x80 && code < 0xA0) || breaksLine || reorders) {
            AppendCodeName(shown, code);
        } else {
            shown += code;
        }
    }

    // A box wraps lines only where a line may break and clips a longer run
    // (a pasted row of digits): a zero-width space after every
    // DisplayedUnbrokenRun characters without a space gives it the chance.
    std::u16string wrapped;
    wrapped.reserve(shown.size() + shown.size() / DisplayedUnbrokenRun);
    int run = 0;
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const char16_t c = shown[k];
        wrapped += c;
        run = IsSpace(c) ? 0 : run + 1;
        // The leading mark counts towards the first run, so in a row of digits the first break
        // comes after the 39th. The test is >= because a high surrogate at the 40th unit puts the
        // break off until its low half is written. No break is added at the end of the text or
        // before a space, where it would serve nothing.
        if (run >= DisplayedUnbrokenRun && !IsHighSurrogate(c) && k + 1 < shown.size() && !IsSpace(shown[k + 1])) {
            wrapped += u'\u200B';
            run = 0;
        }
    }
    return wrapped;
}

std::string DisplayedBoxTextUtf8(std::string_view text) { return Utf8FromUtf16(DisplayedBoxText(Utf16FromUtf8(text))); }

std::string ErrorBoxDisplayText(const std::string& message) { return DisplayedBoxTextUtf8(ErrorBoxText(message)); }

std::u16string Utf16FromUtf8(std::string_view text)
{
    std::u16string out;
    // An upper bound: no sequence yields more code units than it has bytes, as four bytes make two
    // units and a malformed byte makes one.
    out.reserve(text.size());
    std::size_t k = 0;
    while (k < text.size()) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and the
        // lead-byte ranges would not match.
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
        const unsigned char lead = byte(k);
        char32_t code = 0xFFFD;
        std::size_t length = 1;
        int follow = 0;
        // The smallest value that needs this sequence length. E0 80 80 decodes to 0, below 0x800,
        // and so is rejected as overlong.
        char32_t minimum = 0;
        if (lead < 0x80) {
            code = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            follow = 1;
            code = lead & 0x1F;
            minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            follow = 2;
            code = lead & 0x0F;
            minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            follow = 3;
            code = lead & 0x07;
            minimum = 0x10000;
        } else {
            code = 0xFFFD;
        }
        if (follow > 0) {
            int read = 0;
            // Stops at the first byte that is not a continuation byte and leaves it unread, so E2
            // 41 gives U+FFFD and then "A". At least the lead byte is consumed, which keeps the
            // outer loop moving.
            while (read < follow && k + 1 + read < text.size() && (byte(k + 1 + read) & 0xC0) == 0x80) {
                code = (code << 6) | (byte(k + 1 + read) & 0x3F);
                ++read;
            }
            // A short sequence, an overlong form, a surrogate or a value
            // beyond Unicode is one replacement character for what was read.
            length = 1 + read;
            if (read < follow || code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                code = 0xFFFD;
        }
        // F0 9F 98 80 decodes to 0x1F600; less 0x10000 that is 0xF600, whose upper ten bits 0x3D
        // and lower ten 0x200 give the pair D83D DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        k += length;
    }
    return out;
}

std::string Utf8FromUtf16(std::u16string_view text)
{
    std::string out;
    // Only a starting size, exact for ASCII; a single unit can take three bytes, and the string
    // then grows.
    out.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        char32_t code = text[k];
        // Joins a pair into one code point and skips its low half. A high surrogate at the end of
        // the text fails the bounds test and falls to the lone-surrogate case.
        if (IsHighSurrogate(text[k]) && k + 1 < text.size() && IsLowSurrogate(text[k + 1])) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[k + 1] - 0xDC00);
            ++k;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD; // a lone surrogate
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            // U+2026 is written as E2 80 A6: its top four bits, then two groups of six.
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

} // namespace cellsim
