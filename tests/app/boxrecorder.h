#pragma once
// Records what the error and math-error boxes would show, instead of showing
// them, for as long as it lives.

#include <QString>

#include <vector>

#include "errorreport.h"

class BoxRecorder {
public:
    struct Box {
        BoxKind kind;
        QString caption;
        QString text;
    };

    BoxRecorder()
        : m_previous(InstallErrorPresenter(
              [this](BoxKind kind, const QString& caption, const QString& text) { boxes.push_back({kind, caption, text}); }))
    {
    }
    ~BoxRecorder() { InstallErrorPresenter(m_previous); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    std::vector<Box> boxes;

private:
    ErrorPresenter m_previous;
};
