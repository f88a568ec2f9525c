#include "Classes/shell/TouchScript.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <typeinfo>

#include "Classes/shell/ScreenJournal.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Text.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NamedTouchTargets.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

using foundation::secondsText;

namespace {

// Scripts are small: anything past this is not a touch script.
constexpr std::size_t kMaxScriptBytes = 1 << 20;
// App seconds a script may reach (a day, as --seconds).
constexpr double kMaxTime = 86400;
// Window points a coordinate may take, on any side of the window.
constexpr double kMaxCoordinate = 100000;
constexpr const char* kCoordinateRange = "from -100000 to 100000";

std::optional<double> number(const std::string& word) {
    if (word.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (end != word.c_str() + word.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

foundation::Error lineError(int line, const std::string& why) {
    return foundation::Error{TouchScript::kErrorDomain, line, "line " + std::to_string(line) + ": " + why};
}

// Whether a label on show inside `view` reads `name`.
bool labelInside(const ui::View& view, const std::string& name) {
    for (const auto& sub : view.subviews()) {
        if (sub->isHidden() || sub->alpha() < 0.01) continue;
        if (auto label = dynamic_cast<const ui::Label*>(sub.get()); label && label->text() == name) return true;
        if (labelInside(*sub, name)) return true;
    }
    return false;
}

// A button's caption: its title, its accessibility label, or the text of a
// label laid on it (the info screen's rows and big buttons carry theirs so).
bool buttonCalled(const ui::Button& button, const std::string& name) {
    return button.currentTitle() == name || button.accessibilityLabel() == name || labelInside(button, name);
}

// `name` among the views on show from `view` down, front-most first: a
// view's subviews (the last added first, each with its own subviews before
// it), then the view itself.
std::optional<TouchTarget> findOnShow(const ui::View& view, const std::string& name) {
    if (view.isHidden() || view.alpha() < 0.01) return std::nullopt;
    const auto& subviews = view.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (auto found = findOnShow(**it, name)) return found;
    if (auto button = dynamic_cast<const ui::Button*>(&view);
        button && button->isEnabled() && buttonCalled(*button, name))
        return TouchTarget{button->convertPointToView(button->bounds().center(), nullptr), button};
    if (auto named = dynamic_cast<const ui::NamedTouchTargets*>(&view))
        if (auto p = named->pointForTouchTarget(name)) return TouchTarget{*p, &view};
    return std::nullopt;
}

// A point as a script writes it ("160 130").
std::string pointText(ui::Point p) {
    char text[64];
    std::snprintf(text, sizeof text, "%g %g", p.x, p.y);
    return text;
}

}  // namespace

foundation::ErrorOr<TouchScript> TouchScript::parse(const std::string& text) {
    if (text.size() > kMaxScriptBytes) return foundation::Error{kErrorDomain, 0, "the touch script is larger than 1 MB"};
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    std::vector<ScriptedTouch> touches;
    while (std::getline(in, raw)) {
        ++lineNo;
        if (raw.size() > kMaxLineLength) return lineError(lineNo, "the line is too long");
        if (raw.find('\0') != std::string::npos) return lineError(lineNo, "the line holds a NUL character");
        const std::string line = raw.substr(0, raw.find('#'));
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;

        ScriptedTouch t;
        t.line = lineNo;
        t.afterPrevious = w[0][0] == '+';
        auto time = number(t.afterPrevious ? w[0].substr(1) : w[0]);
        if (!time || *time < 0 || *time > kMaxTime || (t.afterPrevious && w[0].size() > 1 && (w[0][1] == '-' || w[0][1] == '+')))
            return lineError(lineNo, "\"" + w[0] + "\" is not a time in seconds (0 to 86400, or +0 to +86400)");
        t.time = *time;
        if (w.size() < 2) return lineError(lineNo, "a time wants \"tap\", \"stroke\" or \"wait\" after it");

        // The numbers after the verb, all of them or none.
        std::vector<double> values;
        bool allNumbers = true;
        for (size_t i = 2; i < w.size(); ++i) {
            auto v = number(w[i]);
            if (!v) {
                allNumbers = false;
                break;
            }
            values.push_back(*v);
        }
        auto coordinatesOk = [&](size_t n) {
            for (size_t i = 0; i < n; ++i)
                if (std::fabs(values[i]) > kMaxCoordinate) return false;
            return true;
        };
        if (w[1] == "tap") {
            t.kind = ScriptedTouch::Kind::Tap;
            if (w.size() == 2) return lineError(lineNo, "\"tap\" wants X Y or a name");
            if (allNumbers) {
                if (values.size() != 2) return lineError(lineNo, "\"tap\" wants two coordinates X Y (or a name)");
                if (!coordinatesOk(2)) return lineError(lineNo, "\"tap\" wants coordinates " + std::string(kCoordinateRange));
                t.from = t.to = ui::Point{values[0], values[1]};
            } else {
                // The name: the words after the verb, one space apart.
                for (size_t i = 2; i < w.size(); ++i) t.name += (i > 2 ? " " : "") + w[i];
            }
        } else if (w[1] == "stroke") {
            t.kind = ScriptedTouch::Kind::Stroke;
            if (!allNumbers || (values.size() != 4 && values.size() != 5))
                return lineError(lineNo, "\"stroke\" wants X1 Y1 X2 Y2 [SECONDS]");
            if (!coordinatesOk(4)) return lineError(lineNo, "\"stroke\" wants coordinates " + std::string(kCoordinateRange));
            t.from = ui::Point{values[0], values[1]};
            t.to = ui::Point{values[2], values[3]};
            t.duration = values.size() == 5 ? values[4] : kDefaultStrokeSeconds;
            if (!(t.duration > 0) || t.duration > 60)
                return lineError(lineNo, "a stroke lasts more than 0 and at most 60 seconds");
        } else if (w[1] == "wait") {
            t.kind = ScriptedTouch::Kind::Wait;
            if (w.size() == 2 || allNumbers) return lineError(lineNo, "\"wait\" wants a name");
            for (size_t i = 2; i < w.size(); ++i) t.name += (i > 2 ? " " : "") + w[i];
        } else {
            return lineError(lineNo, "\"" + w[1] + "\" is not \"tap\", \"stroke\" or \"wait\"");
        }
        if (touches.size() >= kMaxTouches) return lineError(lineNo, "more than 10000 touches");
        touches.push_back(std::move(t));
    }
    // A "+" line is ordered by the time of the nearest line above it that
    // has one of its own, so that it stays behind the line above it.
    std::vector<double> orderTime(touches.size(), 0);
    for (size_t i = 0; i < touches.size(); ++i)
        orderTime[i] = touches[i].afterPrevious ? (i ? orderTime[i - 1] : 0) : touches[i].time;
    std::vector<size_t> order(touches.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return orderTime[a] < orderTime[b]; });
    std::vector<ScriptedTouch> sorted;
    sorted.reserve(touches.size());
    for (size_t i : order) sorted.push_back(std::move(touches[i]));
    touches = std::move(sorted);
    TouchScript script;
    script.touches_ = std::move(touches);
    return script;
}

foundation::ErrorOr<TouchScript> TouchScript::load(const std::string& path) {
    auto text = foundation::readFile(path, kMaxScriptBytes);
    if (text.isError() && text.error().code == EFBIG)
        return foundation::Error{foundation::kFilesErrorDomain, EFBIG,
                                 "the touch script " + path + " is larger than 1 MB"};
    return parse(ZB_TRY(std::move(text)));
}

size_t TouchScript::touchCount() const {
    return static_cast<size_t>(std::count_if(touches_.begin(), touches_.end(), [](const ScriptedTouch& t) {
        return t.kind != ScriptedTouch::Kind::Wait;
    }));
}

TouchScriptPlayer::TouchScriptPlayer(TouchScript script) : script_(std::move(script)) {}

void TouchScriptPlayer::start() {
    auto& loop = foundation::RunLoop::main();
    loop.cancelAll(this);
    start_ = loop.now();
    fingersDown_ = 0;
    lastSent_.reset();
    waiting_.clear();
    retries_ = 0;
    settled_.assign(script_.touches().size(), false);
    for (const auto& touch : script_.touches()) {
        const ScriptedTouch* t = &touch;
        if (!t->afterPrevious || t == script_.touches().data())
            loop.performAfter(this, "touch", t->time, [this, t] { due(*t); });
    }
}

std::optional<TouchTarget> TouchScriptPlayer::findTarget(const std::string& name) {
    // An alert on show takes every touch: its buttons come first.
    if (auto alert = ui::AlertView::topAlert())
        if (auto p = alert->pointForButtonTitled(name)) return TouchTarget{*p, nullptr};
    if (ui::Window* window = ui::Application::shared().keyWindow()) {
        window->layoutIfNeeded();
        // A screen presented over the others (a sharing screen, a mail
        // sheet) that names its places is the screen on show: it answers
        // before the views, and the screens below it do not answer at all.
        ui::ViewController* top = window->rootViewController();
        while (top && top->presentedViewController()) top = top->presentedViewController();
        const auto* presented = top && top != window->rootViewController()
                                    ? dynamic_cast<const ui::NamedTouchTargets*>(top)
                                    : nullptr;
        if (presented)
            if (auto p = presented->pointForTouchTarget(name)) {
                // A view over the whole window (a dialog in an overlay)
                // may cover the place: the name is then the dialog's, or
                // waits until the dialog has gone.
                const ui::View* hit = window->hitTest(*p, nullptr);
                if (!hit || !top->isViewLoaded() || hit == top->view() || hit->isDescendantOf(top->view()))
                    return TouchTarget{*p, nullptr};
                return findOnShow(*window, name);
            }
        if (auto found = findOnShow(*window, name)) return found;
        if (presented) return std::nullopt;
    }
    if (auto targets = foundation::Context::current().find<ui::NamedTouchTargets>())
        if (auto p = targets->pointForTouchTarget(name)) return TouchTarget{*p, targets->touchTargetsView()};
    return std::nullopt;
}

bool TouchScriptPlayer::takesTouches(const TouchTarget& target) {
    // While a screen is presented, dismissed, pushed or popped, a touch
    // lands on a screen on its way in or out: it waits until the screens
    // have settled.
    if (ui::Application::shared().isTransitionRunning()) return false;
    ui::Window* window = target.view ? target.view->window() : ui::Application::shared().keyWindow();
    if (!window) return false;
    // A place a screen names takes the touch once something there takes
    // touches at all (nothing there in the middle of an animation).
    if (!target.view) return window->hitTest(target.point, nullptr) != nullptr;
    // A view in the middle of an animation takes no touch: it goes to what
    // lies under it.
    for (const ui::View* v = window->hitTest(target.point, nullptr); v; v = v->superview())
        if (v == target.view) return true;
    return false;
}

void TouchScriptPlayer::due(const ScriptedTouch& touch) {
    // A touch by its points plays at its time, and so does a named one whose
    // name is ready while no named touch before it waits; else it waits
    // behind the touches waiting already, or as the first one.
    if ((touch.name.empty() || waiting_.empty()) && tryPlay(touch)) return;
    waiting_.push_back(&touch);
    if (waiting_.size() > 1) return;
    retries_ = 0;
    foundation::RunLoop::main().performAfter(this, "wait", kNameRetrySeconds, [this] { retryWaiting(); });
}

void TouchScriptPlayer::retryWaiting() {
    auto& loop = foundation::RunLoop::main();
    while (!waiting_.empty()) {
        const ScriptedTouch& touch = *waiting_.front();
        const double longest = touch.kind == ScriptedTouch::Kind::Wait ? kWaitLineSeconds : kNameWaitSeconds;
        const long maxRetries = std::lround(longest / kNameRetrySeconds);
        if (auto length = tryPlay(touch)) {
            waiting_.pop_front();
            retries_ = 0;
            // The next one begins once this one has ended.
            if (!waiting_.empty())
                loop.performAfter(this, "wait", *length + kNameRetrySeconds, [this] { retryWaiting(); });
            return;
        }
        if (++retries_ < maxRetries) {
            loop.performAfter(this, "wait", kNameRetrySeconds, [this] { retryWaiting(); });
            return;
        }
        giveUp(touch);
        waiting_.pop_front();
        retries_ = 0;
    }
}

std::string TouchScriptPlayer::whyNot(const std::string& name) {
    const auto target = findTarget(name);
    if (!target) return "nothing on show is called \"" + name + "\"";
    const std::string why = "\"" + name + "\" is on show but takes no touches";
    if (ui::Application::shared().isTransitionRunning()) return why + ": a screen is on its way in or out";
    ui::Window* window = target->view ? target->view->window() : ui::Application::shared().keyWindow();
    const ui::View* hit = window ? window->hitTest(target->point, nullptr) : nullptr;
    if (!hit) return why;
    // What takes the touch in its place, by the name the summary's journal
    // gives it (an alert, a dialog, a screen), else by its class.
    for (const ui::View* v = hit; v && v != window; v = v->superview())
        if (auto over = ScreenJournal::nameOf(*v)) return why + ": " + *over + " lies over it";
    return why + ": a " + ScreenJournal::className(typeid(*hit)) + " lies over it";
}

void TouchScriptPlayer::giveUp(const ScriptedTouch& touch) {
    settle(touch);
    warn(touch, dueText(touch) + " " + whyNot(touch.name));
}

void TouchScriptPlayer::warn(const ScriptedTouch& touch, const std::string& what) {
    warnings_.push_back("line " + std::to_string(touch.line) + ": " + what);
    tell(touch.line, "warning: " + what);
}

void TouchScriptPlayer::tell(int line, const std::string& what) {
    if (progress_)
        progress_(secondsText(foundation::RunLoop::main().now() - start_, 2) + " s line " + std::to_string(line) + " " +
                  what);
}

void TouchScriptPlayer::settle(const ScriptedTouch& touch) {
    const auto index = static_cast<std::size_t>(&touch - script_.touches().data());
    if (index < settled_.size()) settled_[index] = true;
    // The "+" line behind it comes due from now.
    if (index + 1 < script_.touches().size() && script_.touches()[index + 1].afterPrevious) {
        const ScriptedTouch* next = &script_.touches()[index + 1];
        foundation::RunLoop::main().performAfter(this, "touch", next->time, [this, next] { due(*next); });
    }
}

std::string TouchScriptPlayer::dueText(const ScriptedTouch& touch) {
    return std::string("at ") + (touch.afterPrevious ? "+" : "") + secondsText(touch.time, 2) + " s";
}

void TouchScriptPlayer::finish() {
    auto& loop = foundation::RunLoop::main();
    loop.cancelAll(this);
    const std::string ended = "the run ended at " + secondsText(loop.now() - start_, 2) + " s";
    for (std::size_t i = 0; i < settled_.size() && i < script_.touches().size(); ++i) {
        if (settled_[i]) continue;
        const ScriptedTouch& touch = script_.touches()[i];
        const std::string where = "line " + std::to_string(touch.line) + ": " + dueText(touch) + " ";
        const bool waiting = std::find(waiting_.begin(), waiting_.end(), &touch) != waiting_.end();
        if (waiting)
            warnings_.push_back(where + "\"" + touch.name + "\" was still waited for when " + ended + ": " +
                                whyNot(touch.name));
        else
            warnings_.push_back(where + "not sent: " + ended + " before it was due");
        settled_[i] = true;
    }
    waiting_.clear();
}

std::optional<double> TouchScriptPlayer::tryPlay(const ScriptedTouch& touch) {
    auto& loop = foundation::RunLoop::main();
    ui::Point from = touch.from, to = touch.to;
    if (!touch.name.empty()) {
        auto target = findTarget(touch.name);
        if (!target || !takesTouches(*target)) return std::nullopt;
        from = to = target->point;
    }
    if (touch.kind == ScriptedTouch::Kind::Wait) {
        // What a touch leads to begins as its finger lifts (a button acts on
        // touch-up): until then the screen it was made on still shows.
        if (fingersDown_ > 0) return std::nullopt;
        settle(touch);
        tell(touch.line, "waited for \"" + touch.name + "\"");
        return 0.0;
    }
    ui::Window* window = ui::Application::shared().keyWindow();
    settle(touch);
    if (!window) {
        warn(touch, dueText(touch) + " no window is on show");
        return 0.0;
    }
    // Each touch has a finger of its own, so touches that overlap in time
    // stay apart.
    const int finger = 100 + touch.line;
    ++sent_;
    lastSent_ = Sent{loop.now() - start_, !touch.name.empty() ? touch.name : pointText(from)};
    tell(touch.line, "sent " + (!touch.name.empty() ? "\"" + touch.name + "\"" : pointText(from)));
    window->sendTouch(ui::TouchPhase::Began, from, finger);
    ++fingersDown_;
    // The window is looked up again at each later step: it may be gone.
    auto send = [this, finger](ui::TouchPhase phase, ui::Point p) {
        if (phase == ui::TouchPhase::Ended) --fingersDown_;
        if (ui::Window* w = ui::Application::shared().keyWindow()) w->sendTouch(phase, p, finger);
    };
    const std::string name = "touch-" + std::to_string(touch.line);
    if (touch.kind == ScriptedTouch::Kind::Tap) {
        loop.performAfter(this, name, TouchScript::kTapSeconds, [send, to] { send(ui::TouchPhase::Ended, to); });
        return TouchScript::kTapSeconds;
    }
    const int steps = std::max(1, static_cast<int>(std::lround(touch.duration * TouchScript::kMovesPerSecond)));
    for (int i = 1; i <= steps; ++i) {
        const double f = static_cast<double>(i) / steps;
        const ui::Point p{from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f};
        loop.performAfter(this, name, touch.duration * f, [send, p, last = i == steps] {
            send(ui::TouchPhase::Moved, p);
            if (last) send(ui::TouchPhase::Ended, p);
        });
    }
    return touch.duration;
}
