#pragma once
// What a message box shows for a text, the same in every front end.

#include <cstdint>
#include <string>
#include <string_view>

namespace cellsim {

// The box always gets the whole text; it shows it whole up to
// DisplayedTextLimit characters (UTF-16 code units). A longer one, say a
// pasted megabyte that the conversion error quotes, would make a box too big
// to use and slow to lay out: the box shows its first DisplayedHead
// characters, "…" and its last DisplayedTail, never cutting a surrogate
// pair. Characters that are invisible or would rearrange the box are shown by
// name: control characters other than the tab in caret form ("^@" … "^_",
// "^?"), the C1 controls, the line and paragraph separators and the
// bidirectional embeddings, overrides and isolates as "<U+XXXX>". A
// zero-width space follows every DisplayedUnbrokenRun characters without a
// space, so the box can wrap a long run instead of clipping it. The line is
// laid out left to right whatever script the text quotes (a left-to-right
// mark leads it). The result is plain text, never to be read as markup.
//   "'a\tb\n' x" -> "\u200E'a\tb^J' x"
inline constexpr int DisplayedTextLimit = 500;
inline constexpr int DisplayedHead = 200;
inline constexpr int DisplayedTail = 50;
inline constexpr int DisplayedUnbrokenRun = 40;
std::u16string DisplayedBoxText(std::u16string_view text);

// The same for UTF-8 text; a malformed sequence reads as U+FFFD.
std::string DisplayedBoxTextUtf8(std::string_view text);

// The error box's text for an error's own message: the "." rule, then the
// display rule above.
std::string ErrorBoxDisplayText(const std::string& message);

// UTF-8 and UTF-16 for the texts above; malformed input reads as U+FFFD.
std::u16string Utf16FromUtf8(std::string_view text);
std::string Utf8FromUtf16(std::u16string_view text);

// The math-error policy of one run: the first report gets a box, the later
// ones of the same run are only counted. A run can make a report per balance
// evaluation (over a hundred thousand), and a box for each would hold the
// window for good.
class MathErrorTally {
public:
    // Counts count reports; true when this is the run's first, the one to show.
    bool Report(std::uint64_t count = 1)
    {
        m_reports += count;
        if (m_boxShown)
            return false;
        m_boxShown = true;
        return true;
    }
    std::uint64_t Reports() const { return m_reports; }

private:
    bool m_boxShown = false;
    std::uint64_t m_reports = 0;
};

} // namespace cellsim
