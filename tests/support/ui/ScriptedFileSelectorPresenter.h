/*
 * Lets code that opens a file selector run without a dialog. A test queues answers first, then
 * triggers the code; run copies the selector's settings into a request, runs the one-shot action
 * and uses up the oldest answer. Because construction and destruction swap one shared presenter,
 * nested instances must be destroyed in reverse order.
 */
#pragma once
// A file selector presenter for tests: records each request (style, title,
// initial folder, default name, extensions, multiple) and answers queued paths,
// a cancel, or throws. Installed for its life. Test thread.

#include "ui/toolkit/views/CNewFileSelector.h"

#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Felu::Test {

class ScriptedFileSelectorPresenter : public VSTGUI::IFileSelectorPresenter {
public:
    struct Request {
        VSTGUI::CNewFileSelector::Style style;
        std::string title;
        std::string initialDirectory;
        std::string defaultSaveName;
        std::vector<std::string> extensions; // "description:extension"
        std::string defaultExtension;
        bool multiple;
    };

    // The old presenter is read in the initializer list, before setPresenter replaces it; read
    // later, it would be this object.
    ScriptedFileSelectorPresenter() : previous(VSTGUI::CNewFileSelector::getPresenter())
    {
        VSTGUI::CNewFileSelector::setPresenter(this);
    }
    ~ScriptedFileSelectorPresenter() override { VSTGUI::CNewFileSelector::setPresenter(previous); }
    // A copy's destructor would restore the old presenter while the original still counts on being
    // installed.
    ScriptedFileSelectorPresenter(const ScriptedFileSelectorPresenter&) = delete;
    ScriptedFileSelectorPresenter& operator=(const ScriptedFileSelectorPresenter&) = delete;

    void answer(std::vector<std::string> paths) { answers.push_back({ Kind::paths, std::move(paths) }); }
    void cancelNext() { answers.push_back({ Kind::cancel, {} }); }
    void throwNext() { answers.push_back({ Kind::fail, {} }); }
    // Runs during the next request, before it answers.
    void duringNext(std::function<void()> action) { during = std::move(action); }

    std::optional<std::vector<std::string>> run(const VSTGUI::CNewFileSelector& selector) override
    {
        // Filled by position, so this must follow the member order of Request; the two empty
        // braces are the extension list and default extension set below.
        Request request { selector.getStyle(), selector.getTitle(), selector.getInitialDirectory(),
                          selector.getDefaultSaveName(), {}, {}, selector.getAllowMultiFileSelection() };
        for (const auto& extension : selector.getFileExtensions())
            request.extensions.push_back(extension.getDescription() + ":" + extension.getExtension());
        if (const auto* extension = selector.getDefaultExtension())
            request.defaultExtension = extension->getExtension();
        // Stored before the action and the answer, so a request that ends in a throw is recorded
        // too.
        requests.push_back(std::move(request));
        // Taken out and cleared before the call, so a request nested in the action does not run it
        // again and the action may set a new one.
        if (auto action = std::move(during)) {
            during = nullptr;
            action();
        }
        // Checked after the action, which can therefore still queue the answer to this very
        // request. An empty queue counts as a cancel.
        if (answers.empty())
            return std::nullopt;
        Answer next = std::move(answers.front());
        answers.pop_front();
        if (next.kind == Kind::fail)
            throw std::runtime_error("file selector failed");
        if (next.kind == Kind::cancel)
            return std::nullopt;
        // An empty path list is still a value here, distinct from the nullopt of a cancel.
        return next.paths;
    }

    std::vector<Request> requests;

private:
    enum class Kind { paths, cancel, fail };
    struct Answer {
        Kind kind;
        std::vector<std::string> paths;
    };
    std::deque<Answer> answers;
    std::function<void()> during;
    VSTGUI::IFileSelectorPresenter* previous;
};

} // namespace Felu::Test
