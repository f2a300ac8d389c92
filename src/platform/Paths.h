#pragma once
// Where the application keeps its files.

#include <QString>

namespace kiplo {

class Paths {
public:
    // Documents: $XDG_DATA_HOME/Kiplo (usually ~/.local/share/Kiplo); KIPLO_HOME overrides.
    static QString documents();
    // Settings files: <documents>/Preferences.
    static QString preferences();
    // Caches: $XDG_CACHE_HOME/Kiplo, or <KIPLO_HOME>/Caches when KIPLO_HOME is set.
    static QString caches();
    // A private temporary folder (mode 0700, never a link): <caches>/tmp.
    static QString temporary();
    // The bundle: the folder "bundle" next to the executable; KIPLO_BUNDLE overrides.
    static QString bundle();

    // The folders the environment names (KIPLO_HOME, KIPLO_PICTURES, KIPLO_BUNDLE, KIPLO_FONT_DIR,
    // KIPLO_HAARCASCADES), where given relative to the working folder, made absolute in the
    // environment: the process entries' first step, so that a file has one name wherever it is
    // stored or looked up.
    static void anchorFolders();

    // Creates `dir` (and parents) when missing; false on failure.
    static bool ensureDir(const QString& dir);
    // The same, telling why it failed: empty on success, else the folder that could not be made
    // and the system's reason ("cannot create /a/b: Permission denied"). Folders it makes for the
    // documents or the caches (they and any folder inside them) are the user's alone (0700);
    // folders already there keep their mode.
    // Every folder it makes or passes inside the documents or the caches folder is the folder
    // itself: a link in the place of one (to a folder elsewhere, or to nothing) is not followed
    // but renamed beside it ("<name> (link)", with one line), what it points to left untouched, and
    // a new folder made in its place; only a link is ever renamed, once, whatever other threads or
    // Kiplo processes guard the same folder meanwhile. The documents and caches folders themselves
    // may be links, with KIPLO_HOME or without.
    static QString createFolder(const QString& dir);
    // The same, and the folder the user's alone (0700) even when it was there already: a folder
    // that holds photos or positions of this run. Empty on success, else why not.
    static QString makePrivateFolder(const QString& dir);
    // Tests: runs `seen` with the path whenever a link is seen in the place of a folder, before
    // it is set aside (it may hold the thread there); null clears it.
    using LinkSeen = void (*)(const QString& path);
    static void setLinkSeenForTesting(LinkSeen seen);

    // Why the documents folder cannot be written, in the system's words ("Read-only file system",
    // "Permission denied"): it is made when missing, then the system is asked. Empty when it can
    // be written, or when something else stands in the way (a file where a folder should be:
    // whoever writes there says so).
    static QString documentsWriteProblem();
    // Set by the start when the documents folder cannot be written: the run goes on without its
    // stores (settings, gallery, library index, container), which then open and write nothing
    // and say nothing more. Empty otherwise.
    static void setRunningWithoutStores(const QString& reason);
    static QString runningWithoutStores();

    // Logs one line when the documents folder is there and open to other users (made so by an
    // earlier version, or by the user): it is left as it is. Once per process start.
    static void reportOpenDocuments();
};

} // namespace kiplo
