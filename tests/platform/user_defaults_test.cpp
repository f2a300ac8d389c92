/*
 * Checks a store of typed values backed by a JSON file, along with the observers, bound settings
 * and folder helper around it. Many tests write through one store, let it close or synchronize,
 * and open a second on the same path, so that they judge what reached the disk and not what was in
 * memory. Those that depend on timing or queued work install the manual scheduler first and then
 * move the clock or run the queue themselves. Log captures confirm that a refused value or a
 * damaged file is reported.
 */
#include "TestSupport.h"

#include "platform/AppStorage.h"
#include "platform/KeyObserver.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/PublishedSetting.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <thread>
#include <unistd.h>

using namespace kiplo;
namespace kt = kiplo::testing;

namespace {

QString storePath() { return kt::homeDir() + "/store.json"; }

// Creates the parent folders and replaces earlier content. The assertion leaves only this helper:
// on failure the calling test is marked failed but carries on. The bytes are flushed when the file
// object goes out of scope, so a store opened after the call sees them.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened gives the same result as one without content, so callers that care
// check for existence separately.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Folders are listed as well as files, because whatever stood at the store's path is moved aside,
// and in one test that is a folder.
QStringList asideFiles()
{
    return QDir(kt::homeDir()).entryList({"store.json.corrupt-*"}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

TEST(UserDefaults, KindsStayApartInMemoryAndInTheFile)
{
    // A key that begins with a dollar sign has to come back as an ordinary key, even inside a
    // nested dictionary.
    const Dict nested{{"a", 1}, {"$odd", "kept"}};
    // Several entries sit where JSON blurs kinds: 2.0 has to stay a double and not become the
    // integer 2, "12" has to stay text, and 1 << 40 does not fit in 32 bits. Bytes and NaN have no
    // JSON form of their own, yet must return with their kind intact.
    const std::vector<std::pair<std::string, Value>> cases = {
        {"bool", Value(true)},
        {"int", Value(std::int64_t(1) << 40)},
        {"double", Value(2.0)},
        {"fraction", Value(0.7)},
        {"string", Value("Kodak Portra 400")},
        {"numericString", Value("12")},
        {"korean", Value("한국어 🎞️")},
        {"data", Value(Data{0, 1, 2, 255})},
        {"array", Value(Array{Value(1), Value("x"), Value(false)})},
        {"dict", Value(Dict{{"nested", Value(nested)}, {"d", Value(Data{9})}})},
        {"nan", Value(std::nan(""))},
    };
    {
        // The inner scope closes this store before the file is opened again.
        KeyValueStore store(storePath());
        for (auto& [k, v] : cases)
            store.set(k, v);
        EXPECT_TRUE(store.synchronize());
    }
    KeyValueStore reopened(storePath());
    for (auto& [k, v] : cases) {
        auto got = reopened.object(k);
        ASSERT_TRUE(got) << k;
        EXPECT_EQ(got->kind(), v.kind()) << k;
        // NaN is unequal even to itself, so it is left out here and tested with isnan below.
        if (k != "nan") {
            EXPECT_EQ(*got, v) << k;
        }
    }
    EXPECT_TRUE(std::isnan(*reopened.object("nan")->asDouble()));
}

// These reads answer only if the stored kind fits, which lets a caller tell "absent or wrong" from
// a real zero or false. The coercing reads in the next test cannot do that.
TEST(UserDefaults, CheckedReadsAreAbsentForMissingKeysAndOtherKinds)
{
    KeyValueStore s(storePath());
    s.set("str", Value("3"));
    s.set("int", Value(3));
    s.set("whole", Value(3.0));
    s.set("half", Value(2.5));
    s.set("flag", Value(true));

    EXPECT_FALSE(s.optionalInteger("missing"));
    EXPECT_FALSE(s.optionalInteger("str"));       // a string under a numeric key
    EXPECT_FALSE(s.optionalInteger("flag"));      // Bool is not a number
    EXPECT_FALSE(s.optionalInteger("half"));      // not exactly an integer
    // Numbers cross kinds only when nothing is lost: 3.0 reads as the integer 3 and 3 as the
    // double 3.0, while 2.5 has no integer reading.
    EXPECT_EQ(s.optionalInteger("whole"), 3);
    EXPECT_EQ(s.optionalInteger("int"), 3);
    EXPECT_EQ(s.optionalDouble("int"), 3.0);
    EXPECT_FALSE(s.optionalDouble("str"));
    EXPECT_FALSE(s.optionalBool("int"));
    EXPECT_EQ(s.optionalBool("flag"), true);
    EXPECT_FALSE(s.string("int"));
    EXPECT_EQ(s.string("str"), "3");
    EXPECT_FALSE(s.data("str"));
    EXPECT_FALSE(s.array("str"));
    EXPECT_FALSE(s.dictionary("str"));
    EXPECT_FALSE(s.stringArray("str"));
}

TEST(UserDefaults, CoercingReadsConvertOrGiveZero)
{
    KeyValueStore s(storePath());
    struct Case {
        const char* key;
        Value value;
        std::int64_t i;
        double d;
        bool b;
    };
    // Integers are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. Text is parsed with the
    // spaces around it ignored: " 12.5 " gives 12, 12.5 and true. "YES" counts as true but has no
    // numeric value, and a word or an array gives zero throughout.
    const std::vector<Case> cases = {
        {"int", Value(7), 7, 7.0, true},
        {"zero", Value(0), 0, 0.0, false},
        {"double", Value(2.9), 2, 2.9, true},
        {"negative", Value(-2.9), -2, -2.9, true},
        {"true", Value(true), 1, 1.0, true},
        {"numeric", Value(" 12.5 "), 12, 12.5, true},
        {"yes", Value("YES"), 0, 0.0, true},
        {"word", Value("film"), 0, 0.0, false},
        {"array", Value(Array{Value(1)}), 0, 0.0, false},
    };
    for (auto& c : cases)
        s.set(c.key, c.value);
    for (auto& c : cases) {
        EXPECT_EQ(s.integer(c.key), c.i) << c.key;
        EXPECT_DOUBLE_EQ(s.doubleValue(c.key), c.d) << c.key;
        EXPECT_EQ(s.boolValue(c.key), c.b) << c.key;
    }
    // A missing key gives the same zeros as unusable text, so this family of reads cannot show
    // whether a key exists.
    EXPECT_EQ(s.integer("missing"), 0);
    EXPECT_EQ(s.doubleValue("missing"), 0.0);
    EXPECT_FALSE(s.boolValue("missing"));
}

TEST(UserDefaults, RegisteredDefaultsAnswerUntilAValueIsStoredAndAreNotWritten)
{
    {
        KeyValueStore s(storePath());
        s.registerDefaults({{"key_autoSave", true}, {"key_screenSize", 0}});
        EXPECT_TRUE(s.boolValue("key_autoSave"));
        // Checked reads see registered defaults too, and so does contains.
        EXPECT_EQ(s.optionalInteger("key_screenSize"), 0);
        EXPECT_TRUE(s.contains("key_autoSave"));
        s.set("key_autoSave", false);
        EXPECT_FALSE(s.boolValue("key_autoSave"));
        s.removeObject("key_autoSave");
        EXPECT_TRUE(s.boolValue("key_autoSave")); // the default shows again
        // The two registered defaults make up the full representation while the stored part holds
        // nothing. Only the stored part goes to the file.
        EXPECT_EQ(s.dictionaryRepresentation().size(), 2u);
        EXPECT_TRUE(s.storedValues().empty());
        // Gives the file one real entry, so that the reopened store proves the other key was left
        // out and not merely that no file was written.
        s.set("key_location", true);
    }
    KeyValueStore reopened(storePath());
    // Defaults belong to the store object they were registered on. This one has none, so the key
    // would show up only if it had been written.
    EXPECT_FALSE(reopened.contains("key_autoSave"));
    EXPECT_TRUE(reopened.boolValue("key_location"));
}

// A null optional, an empty optional of Value and a default-made Value all mean removal. The key
// is filled again before each, otherwise the later checks would pass without testing anything.
TEST(UserDefaults, StoringAbsentRemovesTheKey)
{
    KeyValueStore s(storePath());
    s.set("k", Value(1));
    s.set("k", std::nullopt);
    EXPECT_FALSE(s.object("k"));
    s.set("k", Value(2));
    s.set("k", std::optional<Value>());
    EXPECT_FALSE(s.object("k"));
    s.set("k", Value(3));
    s.set("k", Value());
    EXPECT_FALSE(s.object("k"));
}

// The store does not compare old and new values, so a listener has to cope with being told of a
// value it already has. Registering defaults stays silent although it changes what reads return.
TEST(UserDefaults, ChangeSignalNamesTheKeyForSetAndRemoveOnly)
{
    KeyValueStore s(storePath());
    std::vector<std::string> changed;
    auto sub = s.onChange([&](const std::string& k) { changed.push_back(k); });
    s.set("a", Value(1));
    s.set("a", Value(1)); // an equal value is still a change
    s.removeObject("a");
    s.removeObject("a"); // nothing to remove: no change
    s.registerDefaults({{"b", 1}});
    EXPECT_EQ(changed, (std::vector<std::string>{"a", "a", "a"}));
}

TEST(KeyObserver, FollowsOneKeyOnTheMainThreadWhileItsOwnerLives)
{
    // With the manual scheduler, work queued from another thread waits until runMainQueue, so the
    // moment before delivery can be checked.
    kt::useManualScheduler();
    KeyValueStore s(storePath());
    std::vector<std::string> heard;
    auto owner = std::make_unique<Lifetime>();
    // The callback is handed no value and reads the store itself. A late delivery therefore
    // reports what the key holds at that time, which after a removal is 0.
    auto observation = observeKey(s, *owner, "key_screenSize", [&] {
        EXPECT_TRUE(MainQueue::isMainThread());
        heard.push_back(std::to_string(s.integer("key_screenSize")));
    });
    // On the main thread: in the writer's turn. Other keys are not heard; a removal is.
    s.set("key_screenSize", Value(1));
    s.set("key_gridLayout", Value(true));
    EXPECT_EQ(heard, std::vector<std::string>{"1"});
    s.removeObject("key_screenSize");
    EXPECT_EQ(heard, (std::vector<std::string>{"1", "0"}));
    // Elsewhere: on the main queue.
    std::thread([&] { s.set("key_screenSize", Value(3)); }).join();
    // The join guarantees that the write has happened, yet nothing is heard: the callback may run
    // only on the main thread.
    EXPECT_EQ(heard.size(), 2u);
    kt::runMainQueue();
    EXPECT_EQ(heard, (std::vector<std::string>{"1", "0", "3"}));
    // A write queued while the owner ends, and writes after it, are not heard.
    std::thread([&] { s.set("key_screenSize", Value(2)); }).join();
    // The owner ends while a delivery is still queued. That delivery has to check for the owner
    // when it runs, not when it was queued.
    owner.reset();
    kt::runMainQueue();
    s.set("key_screenSize", Value(1));
    EXPECT_EQ(heard.size(), 3u);
    // Nor after the token is dropped.
    Lifetime second;
    int later = 0;
    {
        // The token dies at the closing brace while its owner lives on. Either one ending is
        // enough to stop the callbacks.
        auto dropped = observeKey(s, second, "key_screenSize", [&] { ++later; });
    }
    s.set("key_screenSize", Value(0));
    EXPECT_EQ(later, 0);
}

TEST(UserDefaults, WritesAreDebouncedAndAtomic)
{
    kt::useManualScheduler();
    KeyValueStore s(storePath());
    s.setWriteDelay(0.5);
    s.set("a", Value(1));
    s.set("b", Value(2));
    EXPECT_FALSE(QFile::exists(storePath()));
    // At 0.4 of the 0.5 seconds nothing is due. The next 0.1 reaches the delay exactly, and the
    // file then holds both keys.
    kt::advance(0.4);
    EXPECT_FALSE(QFile::exists(storePath()));
    kt::advance(0.1);
    ASSERT_TRUE(QFile::exists(storePath()));
    auto j = readFile(storePath());
    // The space after the colon is part of the expected text, so this also depends on how the
    // store formats its entries.
    EXPECT_TRUE(j.contains("\"a\": 1"));
    EXPECT_TRUE(j.contains("\"b\": 2"));
    // No temporary files left next to it.
    EXPECT_EQ(QDir(kt::homeDir()).entryList(QDir::Files).size(), 1);
}

TEST(UserDefaults, PendingChangesAreWrittenWhenTheStoreCloses)
{
    kt::useManualScheduler(); // the debounce never fires in this test
    {
        // Closing the store at the end of this scope is the only thing that can write the value.
        KeyValueStore s(storePath());
        s.set("late", Value("kept"));
    }
    KeyValueStore reopened(storePath());
    EXPECT_EQ(reopened.string("late"), "kept");
}

TEST(UserDefaults, CorruptFileIsMovedAsideAndReplacedByAnEmptyStore)
{
    // The first is cut off in the middle of a word, the second is valid JSON of the wrong shape.
    // The binary case passes its length because its first byte is zero and would otherwise end the
    // string.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"not JSON", "{\"key_autoSave\": tru"},
        {"not a dictionary", "[1, 2, 3]"},
        {"empty", ""},
        {"binary", QByteArray("\x00\xff\x10", 3)},
    };
    for (auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        // Clears what the previous case left, so that the count of one below belongs to this case
        // alone.
        for (auto& f : asideFiles())
            QFile::remove(kt::homeDir() + "/" + f);
        writeFile(storePath(), bytes);
        kt::LogCapture log;
        {
            KeyValueStore s(storePath());
            EXPECT_TRUE(s.storedValues().empty());
            s.set("after", Value(1));
            // The damaged file has to be out of the way by now, so that the new content can take
            // its path without overwriting it.
            EXPECT_TRUE(s.synchronize());
        }
        const auto aside = asideFiles();
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readFile(kt::homeDir() + "/" + aside[0]), bytes); // the bad file is kept intact
        EXPECT_TRUE(log.contains("moved aside"));
        KeyValueStore reopened(storePath());
        EXPECT_EQ(reopened.integer("after"), 1);
        QFile::remove(storePath());
    }
}

TEST(UserDefaults, DeeplyNestedValuesAreLeftOutWithoutRecursionAndTheRestLoads)
{
    // Both stores read files of this kind: the settings and the granted permissions.
    const QString permissions = Paths::preferences() + "/Permissions.json";
    // The dictionary around the value is a level too, so 64 brackets make 65 levels, one more than
    // is allowed. The larger depths would exhaust the stack of a reader that calls itself for each
    // level.
    for (const int depth : {64, 10000, 100000}) {
        for (const QString& path : {storePath(), permissions}) {
            QByteArray nested = "{\"key_film\": ";
            // The good key follows the deep one, so the reader has to find the end of what it
            // skips and go on from there.
            nested += QByteArray(depth, '[') + "1" + QByteArray(depth, ']') + ", \"key_grain\": 0.4}";
            writeFile(path, nested);
            kt::LogCapture log;
            {
                KeyValueStore s(path);
                EXPECT_EQ(s.storedValues(), (Dict{{"key_grain", 0.4}})) << depth;
                // Makes the store dirty, so closing it writes a new file without the deep value.
                s.set("kept", Value(1));
            }
            const auto lines = log.lines();
            // One line per file is expected, not one for each level or each pass.
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [](const std::string& l) { return l.find("nests deeper") != std::string::npos; }),
                      1);
            EXPECT_TRUE(log.contains(": key_film nests deeper than 64 levels; left out, the file is kept as "))
                << depth << " " << path.toStdString();
            // The file as it was stays beside the store, which writes the rest.
            const QStringList aside =
                QDir(QFileInfo(path).absolutePath()).entryList({QFileInfo(path).fileName() + ".corrupt-*"}, QDir::Files);
            ASSERT_EQ(aside.size(), 1) << depth;
            EXPECT_EQ(readFile(QFileInfo(path).absolutePath() + "/" + aside[0]), nested);
            // The next depth uses the same path and again expects exactly one file set aside.
            QFile::remove(QFileInfo(path).absolutePath() + "/" + aside[0]);
            kt::LogCapture next;
            KeyValueStore reopened(path); // the next launch is clean
            EXPECT_EQ(reopened.integer("kept"), 1);
            EXPECT_EQ(reopened.doubleValue("key_grain"), 0.4);
            EXPECT_FALSE(next.contains("nests deeper"));
        }
    }
}

TEST(UserDefaults, NestingUpToTheLimitLoadsAndDeeperValuesAreNotStored)
{
    // Wraps the number 1 in the given count of arrays: 2 levels give [[1]].
    auto nestedArray = [](int levels) {
        Value v(1);
        for (int i = 0; i < levels; ++i)
            v = Value(Array{v});
        return v;
    };
    {
        KeyValueStore s(storePath());
        s.set("deepest", nestedArray(63)); // with the file's dictionary: 64 levels
        kt::LogCapture log;
        // 64 arrays plus the file's dictionary make 65 levels. The value is refused when it is
        // set, so it can neither be read back from memory nor reach the file.
        s.set("too deep", nestedArray(64));
        EXPECT_TRUE(log.contains("too deep nests deeper than 64 levels; not stored"));
        EXPECT_FALSE(s.contains("too deep"));
        s.set("data", Value(Dict{{"$odd", Value(Data{1, 2})}})); // wrappers count as levels too
    }
    KeyValueStore reopened(storePath());
    EXPECT_EQ(reopened.object("deepest"), nestedArray(63));
    EXPECT_TRUE(reopened.contains("data"));
    // The limit has to be the same on both sides: whatever set accepts must load again without the
    // file being moved aside.
    EXPECT_TRUE(asideFiles().isEmpty());
}

TEST(UserDefaults, TextThatIsNotUtf8IsNotStoredAndTheStoreStillWrites)
{
    // In the first, 0xC3 calls for a continuation byte and 0x28 is not one; 0xFF occurs nowhere in
    // UTF-8; the last breaks off after two bytes of a three-byte character.
    const std::string bad[] = {"\xC3\x28", "\xFF", "\xED\xA0\x80" /* a surrogate */, "\xC0\xAF" /* overlong */, "abc\xE2\x82"};
    {
        KeyValueStore s(storePath());
        s.set("kept", Value("é and 🎞️"));
        kt::LogCapture log;
        // Each text is tried as a value, deep inside a value and as a key, since all three end up
        // in the file. Five texts give 15 refusals, with one log line for each.
        for (const auto& text : bad) {
            s.set("text", Value(text));
            s.set("nested", Value(Dict{{"list", Value(Array{Value(1), Value(text)})}}));
            s.set(text, Value(1));
        }
        EXPECT_EQ(log.lines().size(), 3 * std::size(bad));
        EXPECT_TRUE(log.contains("text holds text that is not UTF-8; not stored"));
        // A refused value leaves no trace, not even the healthy parts of the nested one, so the
        // rest can still be written.
        EXPECT_EQ(s.storedValues(), (Dict{{"kept", "é and 🎞️"}}));
        EXPECT_TRUE(s.synchronize());
    }
    KeyValueStore reopened(storePath());
    EXPECT_EQ(reopened.string("kept"), "é and 🎞️");
}

TEST(UserDefaults, RewritingAFileDoesNotGrowIt)
{
    // Nested and long values, as an editor might leave them: written back, the file keeps (at
    // most) its size, and a second rewrite changes nothing.
    QByteArray text = "{\"grid\":" + QByteArray(60, '[') + "1,2,3" + QByteArray(60, ']') +
                      ",\"list\":[" + QByteArray("\"a\",").repeated(2000) + "\"b\"],\"n\":1}";
    // Sixty nested arrays and 2001 list entries would swell badly if each element got its own
    // indented line.
    writeFile(storePath(), text);
    QByteArray first;
    {
        KeyValueStore s(storePath());
        s.set("n", Value(2)); // forces a write
    }
    first = readFile(storePath());
    // The allowance covers the layout of the top level: a line break, two spaces and the space
    // after the colon add 4 bytes for each of the three keys, 12 in all, plus the last line break.
    EXPECT_LE(first.size(), text.size() + 16) << first.left(200).toStdString();
    {
        KeyValueStore s(storePath());
        // Goes from 2 to 3 and back, so the store has changes to write but ends with the same
        // content, which has to give the same bytes.
        s.set("n", Value(2));
        s.set("n", Value(3));
        s.set("n", Value(2));
    }
    EXPECT_EQ(readFile(storePath()), first);
    EXPECT_TRUE(first.startsWith("{\n  \"grid\": [[")) << "one key per line";
}

TEST(UserDefaults, UnreadableFileIsMovedAsideToo)
{
    QDir().mkpath(storePath()); // a folder where the file should be cannot be read as one
    kt::LogCapture log;
    KeyValueStore s(storePath());
    EXPECT_TRUE(s.storedValues().empty());
    EXPECT_EQ(asideFiles().size(), 1);
    s.set("x", Value(1));
    // Writing succeeds only if the folder really left the path and was not just ignored.
    EXPECT_TRUE(s.synchronize());
}

TEST(UserDefaults, ConcurrentReadersSeeWholeValues)
{
    KeyValueStore s(storePath());
    // Set before the reader starts, so from then on an absent value is an error as well.
    s.set("film", Value("Kodak Gold 200"));
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    // The reader counts bad reads in an atomic and leaves the verdict to the main thread. A value
    // mixed from both names, or a moment without one between two writes, would raise the count.
    std::thread reader([&] {
        while (!stop) {
            auto v = s.string("film");
            if (!v || (*v != "Kodak Gold 200" && *v != "Fuji Superia 800"))
                ++bad;
        }
    });
    for (int i = 0; i < 2000; ++i)
        s.set("film", Value(i % 2 ? "Kodak Gold 200" : "Fuji Superia 800"));
    // Has to come before the join, because the reader loops until it sees the flag.
    stop = true;
    reader.join();
    EXPECT_EQ(bad, 0);
}

TEST(UserDefaults, StandardStoreLivesInTheHomeFolderAndIsRecreatedPerHome)
{
    auto& d = UserDefaults::standard();
    EXPECT_EQ(d.filePath(), kt::homeDir() + "/Preferences/UserDefaults.json");
    d.set("key_gridLayout", true);
    // Saves explicitly before the reset, so that the next store has a file to read.
    EXPECT_TRUE(d.synchronize());
    EXPECT_TRUE(QFile::exists(d.filePath()));
    UserDefaults::resetStandard();
    // Asks for the standard store again and does not use the reference d, which was taken before
    // the reset.
    EXPECT_TRUE(UserDefaults::standard().boolValue("key_gridLayout"));
    EXPECT_NE(CloudKeyValueStore::defaultStore().filePath(), UserDefaults::standard().filePath());
}

TEST(CloudKeyValueStore, ExternalChangeIsReloadedAndAnnounced)
{
    auto& cloud = CloudKeyValueStore::defaultStore();
    cloud.set("captureCount", Value(3));
    // Brings file and memory into step first. The check that follows then shows that the store
    // does not mistake its own write for a change from outside.
    ASSERT_TRUE(cloud.synchronize());
    int announced = 0;
    auto obs = NotificationCenter::defaultCenter().addObserver(CloudKeyValueStore::didChangeExternallyNotification,
                                                               [&](const Notification&) { ++announced; });
    cloud.checkForExternalChange();
    EXPECT_EQ(announced, 0);

    // Writes behind the store's back. Nothing is noticed until the next explicit check, which has
    // to replace 3 with 10 and pick up the new key.
    writeFile(cloud.filePath(), "{\"captureCount\": 10, \"firstInstallDate\": 1.5}");
    cloud.checkForExternalChange();
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(cloud.integer("captureCount"), 10);
    EXPECT_EQ(cloud.optionalDouble("firstInstallDate"), 1.5);
}

TEST(Value, UnsignedAndSizesKeepTheirNumber)
{
    EXPECT_EQ(Value(std::size_t(5)).toInt(), 5);
    // 2^63 is one more than the largest signed 64-bit integer, so it is kept as a double and does
    // not wrap to a negative number. 2^62 still fits and stays an integer.
    EXPECT_TRUE(Value(std::uint64_t(1) << 63).isDouble());
    EXPECT_EQ(Value(std::uint64_t(1) << 62).toInt(), std::int64_t(1) << 62);
}

TEST(UserDefaults, FailedWriteKeepsTheChangesAndRetries)
{
    const QString blocker = kt::homeDir() + "/blocker";
    // A plain file takes the place of the parent folder, so creating the folder fails for any
    // user, root included.
    writeFile(blocker, "a file where the folder should be");
    const QString path = blocker + "/store.json";
    kt::LogCapture log;
    KeyValueStore s(path);
    s.set("kept", Value(1));
    EXPECT_FALSE(s.synchronize());
    EXPECT_TRUE(log.contains("could not write " + path.toStdString() + ": cannot create " + blocker.toStdString() +
                             ": " + blocker.toStdString() + " is not a folder"))
        << "the real cause, not \"No such file or directory\"";
    // The same reason as in the log, but without the part that names the store's file.
    EXPECT_EQ(s.writeProblem(), "cannot create " + blocker + ": " + blocker + " is not a folder") << "told to the caller";
    // A failed write costs nothing in memory, and the change stays marked as unsaved.
    EXPECT_EQ(s.integer("kept"), 1);

    QFile::remove(blocker);
    // With the blocker gone the folder can be created. No new set is needed to trigger the write.
    EXPECT_TRUE(s.synchronize()); // still pending, written now
    EXPECT_EQ(s.writeProblem(), "");
    KeyValueStore reopened(path);
    EXPECT_EQ(reopened.integer("kept"), 1);
}

TEST(AppStorage, ReadsWithItsDefaultWritesThroughAndFollowsOtherWriters)
{
    KeyValueStore s(storePath());
    AppStorage<bool> grid("key_gridLayout", true, s);
    AppStorage<std::int64_t> ratio("key_screenSize", 0, s);
    AppStorage<std::string> film("key_film", "Kodak Gold 200", s);
    EXPECT_TRUE(grid.value());
    EXPECT_EQ(film.value(), "Kodak Gold 200");
    // Reading through the wrapper must not store the default, otherwise a default changed later
    // would never show.
    EXPECT_FALSE(s.contains("key_gridLayout")); // the default is not stored

    std::vector<std::int64_t> seen;
    {
        // The subscription ends with this block, so the assignment of 1 after it is stored but not
        // seen.
        auto sub = ratio.subscribe([&](const std::int64_t& v) { seen.push_back(v); });
        ratio = 2;
        s.set("key_screenSize", Value(3)); // another writer
        s.set("other", Value(1));
        s.set("key_screenSize", Value("wide")); // wrong kind reads as the default
    }
    ratio = 1;
    // 2 comes from the wrapper itself, 3 from the other writer and 0 from the text that is no
    // integer. The write to the unrelated key adds nothing.
    EXPECT_EQ(seen, (std::vector<std::int64_t>{2, 3, 0}));
    EXPECT_EQ(s.optionalInteger("key_screenSize"), 1);
    grid = false;
    EXPECT_EQ(s.optionalBool("key_gridLayout"), false);
}

TEST(AppStorage, AValidatorTurnsRejectedStoredValuesIntoTheDefault)
{
    KeyValueStore s(storePath());
    // Both wrappers share one key and default and differ only in the validator, so any difference
    // between them is its doing.
    AppStorage<double> grain("filmSimulator_GrainStrength", 0.4, finiteOnly, s);
    AppStorage<double> unchecked("filmSimulator_GrainStrength", 0.4, s);
    struct Case {
        Value stored;
        double expected, uncheckedExpected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The integer 2 is accepted as 2.0. The text "0.8" is not converted, so both wrappers fall
    // back to 0.4: the kind is checked even without a validator.
    const Case cases[] = {
        {Value(0.65), 0.65, 0.65},
        {Value(2), 2.0, 2.0},
        {Value(std::nan("")), 0.4, std::nan("")},
        {Value(inf), 0.4, inf},
        {Value(-inf), 0.4, -inf},
        {Value("0.8"), 0.4, 0.4},
    };
    for (const auto& c : cases) {
        s.set(grain.key(), c.stored);
        EXPECT_EQ(grain.value(), c.expected) << c.stored.describe();
        const double raw = unchecked.value();
        // The second half is needed for NaN, which a plain comparison would report as a mismatch.
        EXPECT_TRUE(raw == c.uncheckedExpected || (std::isnan(raw) && std::isnan(c.uncheckedExpected)))
            << c.stored.describe();
    }

    std::vector<double> seen;
    auto sub = grain.subscribe([&](const double& v) { seen.push_back(v); });
    // The rejected value is still announced, as the default 0.4, so subscribers learn that the
    // usable value has changed.
    s.set(grain.key(), Value(std::nan("")));
    s.set(grain.key(), Value(0.5));
    EXPECT_EQ(seen, (std::vector<double>{0.4, 0.5})) << "subscribers see the validated value";
}

TEST(AppStorage, UnboundStorageFollowsTheStandardStoreAcrossResets)
{
    // No store is given, so each access has to look up the standard store afresh. Holding on to
    // the first one would break after the reset.
    AppStorage<std::int64_t> ratio("key_screenSize", 0);
    ratio = 2;
    EXPECT_EQ(UserDefaults::standard().optionalInteger("key_screenSize"), 2);
    // Puts the 2 on disk, where the store opened after the reset can find it.
    UserDefaults::standard().synchronize();
    UserDefaults::resetStandard();
    EXPECT_EQ(ratio.value(), 2) << "reads the reopened store, not the dropped one";
    UserDefaults::standard().set("key_screenSize", Value(3));
    EXPECT_EQ(ratio.value(), 3);
}

TEST(PublishedSetting, LoadsDeliversAndSavesThroughItsBinding)
{
    KeyValueStore s(storePath());
    PublishedSetting<double> burn{{"filmSimulator_Burn", 0.0, finiteOnly, s}};
    EXPECT_EQ(burn.value(), 0.0) << "starts at the default without reading";
    s.set("filmSimulator_Burn", Value(0.25));
    // Unlike AppStorage, this does not follow the store: the 0.25 stays unseen until load is
    // called.
    EXPECT_EQ(burn.value(), 0.0);

    std::vector<double> seen;
    // The current value is not delivered on subscribing, so the list starts with the first load.
    auto sub = burn.subscribeDropFirst([&](const double& v) { seen.push_back(v); });
    EXPECT_EQ(burn.load(), 0.25);
    burn = 0.3; // an assignment stays in memory
    EXPECT_EQ(s.optionalDouble("filmSimulator_Burn"), 0.25);
    EXPECT_EQ(burn.save(), 0.3);
    EXPECT_EQ(s.optionalDouble("filmSimulator_Burn"), 0.3);
    s.set("filmSimulator_Burn", Value(std::nan("")));
    // The validator applies on loading as well, so the stored NaN turns into the default.
    EXPECT_EQ(burn.load(), 0.0);
    // Two loads and one assignment make three deliveries. Saving adds none, since it leaves the
    // value as it was.
    EXPECT_EQ(seen, (std::vector<double>{0.25, 0.3, 0.0}));
}

TEST(Paths, CreateFolderNamesTheFolderAndTheSystemsReason)
{
    const QString home = kt::homeDir();
    EXPECT_EQ(Paths::createFolder(home + "/a/b/c"), QString());
    EXPECT_TRUE(QFileInfo(home + "/a/b/c").isDir());
    EXPECT_EQ(Paths::createFolder(home + "/a/b/c"), QString()) << "an existing folder is fine";
    writeFile(home + "/file", "x");
    // The message names the part of the path that is in the way, not just the folder that was
    // asked for.
    EXPECT_EQ(Paths::createFolder(home + "/file/sub"),
              "cannot create " + home + "/file/sub: " + home + "/file is not a folder");
    if (::geteuid() != 0) { // root writes anywhere
        QDir().mkpath(home + "/locked");
        // Reading and entering are allowed but not writing, so creating something inside is what
        // fails.
        QFile::setPermissions(home + "/locked", QFile::ReadOwner | QFile::ExeOwner);
        EXPECT_EQ(Paths::createFolder(home + "/locked/sub"), "cannot create " + home + "/locked/sub: Permission denied");
        // Gives the write permission back, without which nothing could be created or removed in
        // the folder.
        QFile::setPermissions(home + "/locked", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

namespace {
// How many connections a signal of `sender` has (QObject keeps the count to itself).
struct ReceiverCount : QObject {
    // QObject's receivers is protected. Naming it through a derived class is allowed, and the
    // resulting member pointer has QObject's own type, so it can be applied to a sender that is no
    // ReceiverCount.
    static int of(const QObject* sender, const char* signal)
    {
        return (sender->*(&ReceiverCount::receivers))(signal);
    }
};
} // namespace

TEST(UserDefaults, StoresMadeAndDroppedLeaveNothingBehind)
{
    // Others may be connected to this signal already, so the test compares with the count before
    // the loop and not with zero. A connection left by each store would raise it by 50.
    const int before = ReceiverCount::of(QCoreApplication::instance(), SIGNAL(aboutToQuit()));
    for (int i = 0; i < 50; ++i) {
        KeyValueStore s(storePath());
        s.set("n", Value(i));
    }
    EXPECT_EQ(ReceiverCount::of(QCoreApplication::instance(), SIGNAL(aboutToQuit())), before);
    KeyValueStore reopened(storePath());
    // The stores came one after the other on the same path, each writing as it closed, so the
    // value from the last pass is the one that remains.
    EXPECT_EQ(reopened.integer("n"), 49);
}
