/*
 * Builds the sentences announced when a run ends; the full list is put together from the
 * single-figure text, so both word a figure alike.
 */
#include "runannouncement.h"

namespace cellsim {

// figure indexes FigureFieldNames unchecked, so it must lie from 0 to FigureCount - 1.
std::string FigureAnnouncement(int figure, const std::string& text, Language language)
{
    const FieldName& field = FigureFieldNames[figure];
    std::string sentence = language == Language::English ? field.Symbol : field.Caption;
    sentence += ' ';
    sentence += text;
    // An empty unit, as for FF, leaves no trailing space.
    if (*field.Unit) {
        sentence += ' ';
        sentence += field.Unit;
    }
    return sentence;
}

std::string RunFiguresAnnouncement(const std::array<std::string, FigureCount>& texts, Language language)
{
    const bool english = language == Language::English;
    std::string sentence;
    for (int k = 0; k < FigureCount; ++k) {
        if (k > 0)
            sentence += english ? ", " : "、";
        sentence += FigureAnnouncement(k, texts[k], language);
    }
    sentence += english ? "." : "。";
    return sentence;
}

std::string RunFailedAnnouncement(const std::string& message, Language language)
{
    if (language == Language::English)
        return "The run failed: " + message;
    return "実行できませんでした: " + message;
}

} // namespace cellsim
