#pragma once

#include "UserPrompts.h"

#include <QString>
#include <exception>
#include <utility>

namespace corvane {

// The text the application's default error box shows: the error's text with a
// full stop added when it lacks one.
QString DefaultErrorText(const QString &text);

// The text of an error: our own errors carry theirs, others their what().
QString ErrorText(const std::exception &error);

// Shows an error that left an event handler in the default error box.
void ShowDefaultError(UserPrompts &prompts, const std::exception &error);

// Runs one event handler; an error that leaves it goes to the default error box
// and the program keeps running. Every handler of ours is connected through this,
// so no exception ever unwinds through Qt's own frames.
template <typename Handler> void RunHandler(UserPrompts &prompts, Handler &&handler) {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception &error) {
        ShowDefaultError(prompts, error);
    }
}

} // namespace corvane
