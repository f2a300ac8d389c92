// The habits the kit replaced stay gone from src/: a button that paints itself outside the kit
// (ui/controls) instead of being a PaintedButton, a QPointer made from `this` for a lambda instead
// of the main-thread hop's OwnerGuard, a mouse-move event filter outside the kit instead of a
// GestureWatcher with its trackers, and `X::instance()` called from a class that is handed an X
// (itself, in a bundle, or held by a peer it is handed).
// Each rule has an allow-list naming a reason per entry, and a case on a small tree showing that
// it catches what it forbids.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Token {
    std::string text;
    int line;
};

// A source file as tokens: identifiers, numbers and single punctuation characters ("::" as one),
// without comments, string and character literals or preprocessor lines.
struct Source {
    std::string path; // below the tree's root, e.g. "src/ui/controls/PaintedButton.h"
    std::vector<Token> tokens;
};

std::vector<Token> tokenize(const std::string& text)
{
    std::vector<Token> tokens;
    int line = 1;
    bool lineStart = true;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            ++i;
            lineStart = true;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (lineStart && c == '#') { // to the end of the line, and of its continuations
            while (i < text.size() && text[i] != '\n') {
                if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
                    ++line;
                    ++i;
                }
                ++i;
            }
            continue;
        }
        lineStart = false;
        if (text.compare(i, 2, "//") == 0) {
            while (i < text.size() && text[i] != '\n')
                ++i;
            continue;
        }
        if (text.compare(i, 2, "/*") == 0) {
            const auto end = text.find("*/", i + 2);
            const auto stop = end == std::string::npos ? text.size() : end + 2;
            line += int(std::count(text.begin() + std::ptrdiff_t(i), text.begin() + std::ptrdiff_t(stop), '\n'));
            i = stop;
            continue;
        }
        if (c == 'R' && i + 1 < text.size() && text[i + 1] == '"') { // R"delim( … )delim"
            const auto open = text.find('(', i + 2);
            const std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
            const auto end = text.find(close, open);
            const auto stop = end == std::string::npos ? text.size() : end + close.size();
            line += int(std::count(text.begin() + std::ptrdiff_t(i), text.begin() + std::ptrdiff_t(stop), '\n'));
            i = stop;
            continue;
        }
        if (c == '"' || c == '\'') {
            std::size_t j = i + 1;
            while (j < text.size() && text[j] != c && text[j] != '\n')
                j += text[j] == '\\' ? 2 : 1;
            i = j + 1;
            continue;
        }
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t j = i;
            while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_'))
                ++j;
            tokens.push_back({text.substr(i, j - i), line});
            i = j;
            continue;
        }
        if (text.compare(i, 2, "::") == 0) {
            tokens.push_back({"::", line});
            i += 2;
            continue;
        }
        tokens.push_back({std::string(1, c), line});
        ++i;
    }
    return tokens;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool isIdentifier(const std::string& s) { return !s.empty() && (std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_'); }

// The sources (.h, .cpp) below root/src.
std::vector<Source> readSources(const fs::path& root)
{
    std::vector<Source> sources;
    for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
        const auto ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
            continue;
        sources.push_back({fs::relative(entry.path(), root).generic_string(), tokenize(readFile(entry.path()))});
    }
    std::sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) { return a.path < b.path; });
    return sources;
}

// The token matching the bracket at `open` ("(" "[" "{" "<"), or the end.
std::size_t matching(const std::vector<Token>& t, std::size_t open)
{
    const std::string o = t[open].text;
    const std::string c = o == "(" ? ")" : o == "[" ? "]" : o == "{" ? "}" : ">";
    int depth = 0;
    for (std::size_t i = open; i < t.size(); ++i) {
        if (t[i].text == o)
            ++depth;
        else if (t[i].text == c && --depth == 0)
            return i;
        else if (o == "<" && (t[i].text == ";" || t[i].text == "{"))
            return i; // a comparison, not a template argument list
    }
    return t.size();
}

bool inKit(const std::string& path) { return path.rfind("src/ui/controls/", 0) == 0; }

std::string where(const Source& s, int line) { return s.path + ":" + std::to_string(line); }

// ---- classes

struct ClassDecl {
    std::string name;
    bool isStruct;
    std::vector<std::string> bases; // unqualified
    const Source* source;
    int line;
    std::size_t bodyBegin, bodyEnd; // the braces
};

// Every class or struct defined in the sources, with its direct bases.
std::vector<ClassDecl> classes(const std::vector<Source>& sources)
{
    std::vector<ClassDecl> found;
    for (const Source& s : sources) {
        const auto& t = s.tokens;
        for (std::size_t i = 0; i + 1 < t.size(); ++i) {
            if ((t[i].text != "class" && t[i].text != "struct") || (i > 0 && (t[i - 1].text == "enum" || t[i - 1].text == "friend")))
                continue;
            // The name: the last identifier before ":", "{" or "final" (export macros come first).
            std::size_t j = i + 1;
            std::string name;
            while (j < t.size() && isIdentifier(t[j].text) && t[j].text != "final") {
                name = t[j].text;
                ++j;
            }
            if (name.empty() || j >= t.size())
                continue;
            if (t[j].text == "final")
                ++j;
            std::vector<std::string> bases;
            if (j < t.size() && t[j].text == ":") {
                std::string last;
                for (++j; j < t.size() && t[j].text != "{" && t[j].text != ";"; ++j) {
                    if (t[j].text == "<") {
                        j = matching(t, j);
                        continue;
                    }
                    if (t[j].text == ",") {
                        bases.push_back(last);
                        last.clear();
                    } else if (isIdentifier(t[j].text) && t[j].text != "public" && t[j].text != "protected"
                               && t[j].text != "private" && t[j].text != "virtual") {
                        last = t[j].text;
                    }
                }
                if (!last.empty())
                    bases.push_back(last);
            }
            if (j >= t.size() || t[j].text != "{")
                continue;
            found.push_back({name, t[i].text == "struct", bases, &s, t[i].line, j, matching(t, j)});
        }
    }
    return found;
}

bool bodyHas(const ClassDecl& c, const std::string& identifier)
{
    const auto& t = c.source->tokens;
    for (std::size_t i = c.bodyBegin; i < c.bodyEnd && i < t.size(); ++i)
        if (t[i].text == identifier)
            return true;
    return false;
}

// ---- the rules

const std::set<std::string> kQtButtons{"QAbstractButton", "QPushButton", "QToolButton", "QCheckBox", "QRadioButton",
                                       "QCommandLinkButton"};

// Buttons (subclasses of Qt's buttons, through any number of the house's own) declared outside
// the kit that paint themselves.
std::vector<std::string> selfPaintingButtons(const std::vector<Source>& sources)
{
    const auto all = classes(sources);
    std::set<std::string> buttons = kQtButtons;
    for (bool grew = true; grew;) {
        grew = false;
        for (const ClassDecl& c : all)
            if (!buttons.count(c.name)
                && std::any_of(c.bases.begin(), c.bases.end(), [&](const std::string& b) { return buttons.count(b) > 0; }))
                grew = buttons.insert(c.name).second || grew;
    }
    std::vector<std::string> found;
    for (const ClassDecl& c : all) {
        const bool isButton =
            std::any_of(c.bases.begin(), c.bases.end(), [&](const std::string& b) { return buttons.count(b) > 0; });
        if (isButton && !inKit(c.source->path) && bodyHas(c, "paintEvent"))
            found.push_back(where(*c.source, c.line) + " " + c.name + " paints itself");
    }
    return found;
}

// `QPointer … (this)` as a lambda's capture, or a QPointer named from `this` that a lambda of the
// same block captures.
std::vector<std::string> pointerGuardsOfThis(const std::vector<Source>& sources)
{
    std::vector<std::string> found;
    for (const Source& s : sources) {
        const auto& t = s.tokens;
        std::vector<std::size_t> openSquares;
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i].text == "[")
                openSquares.push_back(i);
            else if (t[i].text == "]" && !openSquares.empty())
                openSquares.pop_back();
            if (t[i].text != "QPointer")
                continue;
            std::size_t j = i + 1;
            if (j < t.size() && t[j].text == "<")
                j = matching(t, j) + 1;
            if (j + 2 < t.size() && (t[j].text == "(" || t[j].text == "{") && t[j + 1].text == "this") {
                if (!openSquares.empty())
                    found.push_back(where(s, t[i].line) + " captures a QPointer made from this");
                continue;
            }
            // A named guard: QPointer<X> name(this), name{this} or name = this.
            if (j + 3 >= t.size() || !isIdentifier(t[j].text))
                continue;
            const std::string name = t[j].text;
            const bool fromThis = ((t[j + 1].text == "(" || t[j + 1].text == "{") && t[j + 2].text == "this")
                                  || (t[j + 1].text == "=" && t[j + 2].text == "this" && t[j + 3].text == ";");
            if (!fromThis)
                continue;
            // A capture list naming it before the block ends: "[ … name … ]" then "(", "{" or "mutable".
            int depth = 0;
            for (std::size_t k = j + 1; k < t.size() && depth >= 0; ++k) {
                if (t[k].text == "{")
                    ++depth;
                else if (t[k].text == "}")
                    --depth;
                else if (t[k].text == "[") {
                    const std::size_t close = matching(t, k);
                    if (close + 1 >= t.size())
                        continue;
                    const std::string& after = t[close + 1].text;
                    if (after != "(" && after != "{" && after != "mutable")
                        continue;
                    for (std::size_t m = k + 1; m < close; ++m)
                        if (t[m].text == name && (t[m - 1].text == "[" || t[m - 1].text == "," || t[m - 1].text == "=")) {
                            found.push_back(where(s, t[i].line) + " guards a lambda with a QPointer made from this");
                            depth = -1;
                            break;
                        }
                }
            }
        }
    }
    return found;
}

// Event filters outside the kit that look at mouse moves.
std::vector<std::string> mouseMoveFilters(const std::vector<Source>& sources)
{
    std::vector<std::string> found;
    for (const Source& s : sources) {
        if (inKit(s.path))
            continue;
        const auto& t = s.tokens;
        for (std::size_t i = 0; i + 1 < t.size(); ++i) {
            if (t[i].text != "eventFilter" || t[i + 1].text != "(")
                continue;
            std::size_t j = matching(t, i + 1) + 1;
            while (j < t.size() && (t[j].text == "const" || t[j].text == "override" || t[j].text == "final"))
                ++j;
            if (j >= t.size() || t[j].text != "{")
                continue;
            const std::size_t end = matching(t, j);
            for (std::size_t k = j; k < end && k < t.size(); ++k)
                if (t[k].text == "MouseMove") {
                    found.push_back(where(s, t[i].line) + " filters mouse moves");
                    break;
                }
        }
    }
    return found;
}

// The types a class is handed: those it names as `X*` or `X&` in its declaration (members,
// constructor and setter parameters), and those named so by a struct it is handed (a bundle of
// peers such as the camera's outlets).
std::set<std::string> pointedTo(const ClassDecl& c)
{
    std::set<std::string> types;
    const auto& t = c.source->tokens;
    for (std::size_t i = c.bodyBegin + 1; i + 1 < c.bodyEnd && i + 1 < t.size(); ++i) {
        if (!isIdentifier(t[i].text))
            continue;
        std::size_t j = i + 1;
        if (t[j].text == "<") // QPointer<X>, std::shared_ptr<X>: X is the pointed-to type
            continue;
        if (t[j].text == "*" || t[j].text == "&" || (t[j].text == ">" && i > 0 && t[i - 1].text == "<"))
            types.insert(t[i].text);
    }
    return types;
}

// The types a class holds: its data members named as `X`, `X*`, `X&` or `…<X>` (references,
// pointers, values and smart pointers), not the types of its functions' parameters or results.
std::set<std::string> heldBy(const ClassDecl& c)
{
    std::set<std::string> types;
    const auto& t = c.source->tokens;
    int depth = 0; // brackets opened inside the body: a member is declared at depth 0
    for (std::size_t i = c.bodyBegin + 1; i + 2 < c.bodyEnd && i + 2 < t.size(); ++i) {
        const std::string& x = t[i].text;
        if (x == "(" || x == "{" || x == "[")
            ++depth;
        else if (x == ")" || x == "}" || x == "]")
            --depth;
        if (depth != 0 || !isIdentifier(x))
            continue;
        std::size_t name = i + 1;
        if (t[name].text == "*" || t[name].text == "&" || (t[name].text == ">" && t[i - 1].text == "<"))
            ++name;
        if (name + 1 >= t.size() || !isIdentifier(t[name].text))
            continue;
        const std::string& after = t[name + 1].text;
        if (after == ";" || after == "=" || after == "{")
            types.insert(x);
    }
    return types;
}

// Out-of-class member function definitions, `C::f(…) … {`: the class and the body's braces.
struct MemberDefinition {
    std::string owner;
    std::size_t bodyBegin, bodyEnd;
};

std::vector<MemberDefinition> memberDefinitions(const Source& s)
{
    std::vector<MemberDefinition> found;
    const auto& t = s.tokens;
    for (std::size_t i = 0; i + 3 < t.size(); ++i) {
        if (!isIdentifier(t[i].text) || t[i + 1].text != "::" || t[i + 3].text != "(" || !isIdentifier(t[i + 2].text))
            continue;
        std::size_t j = matching(t, i + 3) + 1;
        while (j < t.size() && (t[j].text == "const" || t[j].text == "override" || t[j].text == "noexcept"))
            ++j;
        if (j >= t.size())
            continue;
        if (t[j].text == ":") { // a constructor's initialisers, name(…) or name{…}, then the body
            for (++j; j < t.size() && t[j].text != ";"; ++j) {
                if (t[j].text == "(")
                    j = matching(t, j);
                else if (t[j].text == "{" && (isIdentifier(t[j - 1].text) || t[j - 1].text == ">"))
                    j = matching(t, j);
                else if (t[j].text == "{")
                    break;
            }
        }
        if (j < t.size() && t[j].text == "{")
            found.push_back({t[i].text, j, matching(t, j)});
    }
    return found;
}

std::vector<std::string> instanceReachIns(const std::vector<Source>& sources)
{
    const auto all = classes(sources);
    std::map<std::string, std::vector<const ClassDecl*>> byName;
    for (const ClassDecl& c : all)
        byName[c.name].push_back(&c);
    // The insides of the structs among `types` (bundles of peers such as the camera's outlets).
    const auto withBundles = [&](const std::set<std::string>& types, const std::string& owner) {
        std::set<std::string> all = types;
        for (const std::string& type : types)
            if (const auto bundle = byName.find(type); bundle != byName.end() && type != owner)
                for (const ClassDecl* b : bundle->second)
                    if (b->isStruct)
                        for (const std::string& inner : pointedTo(*b))
                            all.insert(inner);
        return all;
    };
    // What a class is handed, each with the peer that holds it for the class (empty: handed
    // directly): the types it names, the insides of the structs among them, and what each peer
    // among them holds (with its structs' insides).
    const auto handed = [&](const std::string& name) {
        std::map<std::string, std::string> types;
        const auto it = byName.find(name);
        if (it == byName.end())
            return types;
        for (const ClassDecl* c : it->second) {
            const std::set<std::string> direct = withBundles(pointedTo(*c), name);
            for (const std::string& type : direct)
                types[type];
            for (const std::string& peer : direct) {
                const auto held = byName.find(peer);
                if (peer == name || held == byName.end())
                    continue;
                for (const ClassDecl* p : held->second)
                    for (const std::string& type : withBundles(heldBy(*p), peer))
                        types.emplace(type, peer);
            }
        }
        return types;
    };
    std::vector<std::string> found;
    for (const Source& s : sources) {
        const auto& t = s.tokens;
        const auto definitions = memberDefinitions(s);
        std::set<std::string> owners; // the classes whose members the file defines
        for (const MemberDefinition& d : definitions)
            owners.insert(d.owner);
        for (std::size_t i = 0; i + 4 < t.size(); ++i) {
            if (!isIdentifier(t[i].text) || t[i + 1].text != "::" || t[i + 2].text != "instance" || t[i + 3].text != "("
                || t[i + 4].text != ")")
                continue;
            if (i + 5 < t.size() && (t[i + 5].text == "{" || t[i + 5].text == "const"))
                continue; // its definition
            const std::string x = t[i].text;
            // The class around the call: the member function or class body holding it; in a free
            // function, every class whose members the file defines.
            std::set<std::string> callers;
            std::size_t innermost = 0;
            for (const MemberDefinition& d : definitions)
                if (d.bodyBegin < i && i < d.bodyEnd && d.bodyBegin >= innermost) {
                    callers = {d.owner};
                    innermost = d.bodyBegin;
                }
            for (const ClassDecl& c : all)
                if (c.source == &s && c.bodyBegin < i && i < c.bodyEnd && c.bodyBegin >= innermost) {
                    callers = {c.name};
                    innermost = c.bodyBegin;
                }
            if (callers.empty())
                callers = owners;
            for (const std::string& caller : callers) {
                const auto types = handed(caller);
                const auto peer = types.find(x);
                if (caller == x || peer == types.end())
                    continue;
                found.push_back(where(s, t[i].line) + " " + caller + " calls " + x + "::instance() but is handed one"
                                + (peer->second.empty() ? "" : " through " + peer->second));
                break;
            }
        }
    }
    return found;
}

// ---- the allow-lists: an entry names a file and why it keeps the habit.

struct Allowed {
    std::string file;
    std::string reason;
};

const std::vector<Allowed> kSelfPaintingButtons{};
const std::vector<Allowed> kPointerGuards{};
const std::vector<Allowed> kMouseMoveFilters{};
const std::vector<Allowed> kInstanceReachIns{};

std::vector<std::string> notAllowed(const std::vector<std::string>& found, const std::vector<Allowed>& allowed)
{
    std::vector<std::string> left;
    for (const std::string& f : found)
        if (std::none_of(allowed.begin(), allowed.end(), [&](const Allowed& a) { return f.rfind(a.file + ":", 0) == 0; }))
            left.push_back(f);
    return left;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& l : lines)
        s += "  " + l + "\n";
    return s;
}

fs::path root() { return fs::path(kiplo::testing::sourcePath(QString()).toStdString()); }

struct Rule {
    const char* name;
    std::vector<std::string> (*check)(const std::vector<Source>&);
    const std::vector<Allowed>* allowed;
    const char* instead;
};

const Rule kRules[] = {
    {"self-painting buttons", selfPaintingButtons, &kSelfPaintingButtons, "derive from PaintedButton and hand it a painter"},
    {"QPointer guards of this", pointerGuardsOfThis, &kPointerGuards,
     "guard with OwnerGuard(this).guard(…), runOnMain or runOnWorker (platform/MainThreadHop.h)"},
    {"mouse-move event filters", mouseMoveFilters, &kMouseMoveFilters,
     "watch the widget with a GestureWatcher and its DragTracker (ui/controls)"},
    {"instance() reach-ins", instanceReachIns, &kInstanceReachIns, "use the peer the class is handed"},
};

TEST(KitHabits, TheSourceTreeKeepsThemWithEveryAllowedEntryStillNeededAndExplained)
{
    const auto sources = readSources(root());
    ASSERT_GT(sources.size(), 500u) << "the source tree was not found";
    for (const Rule& rule : kRules) {
        const auto found = rule.check(sources);
        const auto left = notAllowed(found, *rule.allowed);
        EXPECT_TRUE(left.empty()) << rule.name << " (" << rule.instead << "):\n" << joined(left);
        for (const Allowed& a : *rule.allowed) {
            EXPECT_FALSE(a.reason.empty()) << rule.name << ": " << a.file << " is allowed without a reason";
            EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const std::string& f) { return f.rfind(a.file + ":", 0) == 0; }))
                << rule.name << ": " << a.file << " is allowed but no longer needs it";
        }
    }
}

// Each rule on a small tree: what it forbids is caught, the kit's own ways are not.
TEST(KitHabitsChecker, FindsEachPlantedHabitAndPassesTheKitsWays)
{
    const fs::path tree = fs::path(kiplo::testing::homeDir().toStdString()) / "habits";
    const auto write = [&](const std::string& rel, const std::string& text) {
        fs::create_directories((tree / rel).parent_path());
        std::ofstream(tree / rel) << text;
    };
    // Buttons: one painting itself through a house base, one on the kit, one inside the kit.
    write("src/ui/controls/PaintedButton.h", "class PaintedButton : public QAbstractButton {\n"
                                             "protected:\n    void paintEvent(QPaintEvent*) override;\n};\n");
    write("src/room/Buttons.h", "#include \"ui/controls/PaintedButton.h\"\n"
                                "class Pill : public kiplo::PaintedButton {\n    void paintEvent(QPaintEvent*) override;\n};\n"
                                "class Chip final : public PaintedButton {\n    void paintFace(QPainter&);\n};\n"
                                "class Panel : public QWidget {\n    void paintEvent(QPaintEvent*) override;\n};\n"
                                "struct Switch : QPushButton { void paintEvent(QPaintEvent*) override {} };\n");
    // Guards: a named one a lambda captures, one made inside a capture, a deletion check, OwnerGuard.
    write("src/room/Guards.cpp", "void Room::load()\n{\n    QPointer<Room> self(this);\n"
                                 "    queue.async([self] { if (self) self->show(); });\n}\n"
                                 "void Room::pick()\n{\n    picker([guard = QPointer<Room>(this)](int i) { guard->take(i); });\n}\n"
                                 "void Room::close()\n{\n    QPointer<Room> self = this;\n    notify();\n"
                                 "    if (self) hide();\n}\n"
                                 "void Room::save()\n{\n    done = OwnerGuard(this).guard([this] { saved(); });\n}\n");
    // Filters: mouse moves outside the kit, keys outside it, mouse moves inside it.
    write("src/room/Filters.cpp", "bool Room::eventFilter(QObject* o, QEvent* e)\n{\n"
                                  "    if (e->type() == QEvent::MouseMove) return true;\n    return false;\n}\n"
                                  "bool Keys::eventFilter(QObject*, QEvent* e) { return e->type() == QEvent::KeyPress; }\n");
    write("src/ui/controls/Drag.cpp", "bool Drag::eventFilter(QObject*, QEvent* e) { return e->type() == QEvent::MouseMove; }\n");
    // Reach-ins: a part handed the panel directly, one handed it in a bundle, one handed a peer
    // that holds the bundle, one handed a peer that only takes a panel as an argument, one not
    // handed it.
    write("src/room/Parts.h", "class Panel;\nstruct Outlets { Panel* panel = nullptr; };\n"
                              "class Direct { public: explicit Direct(Panel& panel); void run(); Panel& panel_; };\n"
                              "class Bundled { public: explicit Bundled(const Outlets& outlets); void run(); const Outlets& o_; };\n"
                              "class Lone { public: void run(); };\n"
                              "class Session { public: explicit Session(const Outlets& o); void start(); private: const Outlets& outlets_; };\n"
                              "class Reset { public: explicit Reset(Session& session); void run(); Session& session_; };\n"
                              "class Viewer { public: void show(Panel& panel); int shown = 0; };\n"
                              "class Caller { public: explicit Caller(Viewer& viewer); void run(); Viewer& viewer_; };\n");
    write("src/room/Parts.cpp", "Panel* Panel::instance() { return nullptr; }\n"
                                "void Direct::run() { Panel::instance()->go(); }\n"
                                "void Bundled::run() { if (Panel* p = Panel::instance()) p->go(); }\n");
    write("src/room/Lone.cpp", "void Lone::run() { Panel::instance()->go(); }\n");
    write("src/room/Peers.cpp", "void Reset::run() { Panel::instance()->go(); }\n"
                                "void Caller::run() { viewer_.show(*Panel::instance()); }\n");

    const auto sources = readSources(tree);
    const auto of = [&](const std::string& file) {
        std::vector<Source> one;
        for (const Source& s : sources)
            if (s.path == file)
                one.push_back(s);
        return one;
    };
    EXPECT_EQ(selfPaintingButtons(sources), (std::vector<std::string>{"src/room/Buttons.h:2 Pill paints itself",
                                                                        "src/room/Buttons.h:11 Switch paints itself"}));
    EXPECT_EQ(pointerGuardsOfThis(of("src/room/Guards.cpp")),
              (std::vector<std::string>{"src/room/Guards.cpp:3 guards a lambda with a QPointer made from this",
                                        "src/room/Guards.cpp:8 captures a QPointer made from this"}));
    EXPECT_EQ(mouseMoveFilters(sources), std::vector<std::string>{"src/room/Filters.cpp:1 filters mouse moves"});
    EXPECT_EQ(instanceReachIns(sources),
              (std::vector<std::string>{"src/room/Parts.cpp:2 Direct calls Panel::instance() but is handed one",
                                        "src/room/Parts.cpp:3 Bundled calls Panel::instance() but is handed one",
                                        "src/room/Peers.cpp:1 Reset calls Panel::instance() but is handed one through Session"}));

    // An allowed entry lets its file keep the habit; the others stay found.
    const std::vector<Allowed> allowed{{"src/room/Parts.cpp", "a reason"}, {"src/room/Peers.cpp", "a reason"}};
    EXPECT_TRUE(notAllowed(instanceReachIns(sources), allowed).empty());
    EXPECT_EQ(notAllowed(mouseMoveFilters(sources), allowed).size(), 1u);
}

} // namespace
