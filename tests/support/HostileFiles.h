#pragma once
// Files as someone else may leave them in Kiplo's folders: a folder outside them holding a file
// that must survive (for links planted among Kiplo's entries), JSON nested far too deep, bytes
// written as they are.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <string>
#include <unistd.h>

#include "TestSupport.h"

namespace kiplo::testing {

// A folder beside the test's home, outside every folder of Kiplo's, with one file in it.
struct OutsideFolder {
    QString folder = homeDir() + "/../outside-" + QString::number(::getpid());
    QString file = folder + "/precious.txt";

    OutsideFolder()
    {
        QDir().mkpath(folder);
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.write("keep me");
    }
    ~OutsideFolder() { QDir(folder).removeRecursively(); }
    OutsideFolder(const OutsideFolder&) = delete;
    OutsideFolder& operator=(const OutsideFolder&) = delete;

    // The folder holds its file, unchanged, and nothing else.
    bool intact() const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) && f.readAll() == "keep me"
            && QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size() == 1;
    }
};

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// An object holding arrays nested `depth` deep.
inline QByteArray deepJson(int depth)
{
    return "{\"id\": " + QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
}

} // namespace kiplo::testing
