/*
 * Builds the prints of the lists and draws random ones from three of them without repeating a name
 * within a round. Since the lists make new instances on each call, a print is recognised by its
 * name and not by its pointer. The picks of the current round, the random engine and an optional
 * replacement source live in one shared record behind a mutex. A draw builds its pool before
 * taking that lock, then filters, picks and remembers under it, so concurrent draws see each
 * other's picks.
 */
#include "simulation/print/PrintEffectLists.h"

#include "platform/Log.h"
#include "platform/SharedInstance.h"
#include "simulation/print/DatePrintFrames.h"
#include "simulation/print/OverlayFrames.h"

#include <mutex>
#include <random>

namespace kiplo {

namespace {

// The mutex covers all the other members. It stays locked while `random` runs, so a custom source
// must not call randomEffect(), recentRandomNames() or setRandomSource() itself.
struct RecentPicks {
    std::mutex mutex;
    PrintEffects recentRandomArray;
    FrameEffectClassList::RandomIndex random;
    std::mt19937_64 engine{std::random_device{}()};
};

RecentPicks& recentPicks()
{
    static SharedInstance<RecentPicks> instance;
    return instance.get();
}

// Two prints give the form "[Type(name), Type(name)]", an empty list gives "[]". When called on
// the shared picks, the caller must hold their lock.
std::string describe(const PrintEffects& prints)
{
    std::string text = "[";
    for (size_t i = 0; i < prints.size(); ++i)
        text += (i ? ", " : "") + prints[i]->typeName() + "(" + prints[i]->name() + ")";
    return text + "]";
}

} // namespace

std::string FrameEffectClassList::listName() const { return "FRAME"; }

PrintEffects FrameEffectClassList::effects() const { return {std::make_shared<BasicEffectClass>()}; }

std::string DatePrintEffectList::listName() const { return "DATE"; }

PrintEffects DatePrintEffectList::effects() const
{
    return {std::make_shared<DatePrintFrame>(),        std::make_shared<DatePrintFrame_white>(),
            std::make_shared<DatePrintFrame_film>(),   std::make_shared<DatePrintFrame_Mono>(),
            std::make_shared<DatePrintFrame_hand01>(), std::make_shared<DatePrintFrame_hand02>(),
            std::make_shared<DatePrintFrame_hand03>()};
}

std::string FilmOverlayEffectList::listName() const { return "FILM 1"; }

const std::vector<int>& FilmOverlayEffectList::numbers()
{
    // The numbers have gaps, 3 and 4 for instance, and each one names both a print and its image
    // file. A number added here needs a matching "Post n.png" and enlarges the random pool too.
    static const std::vector<int> table = {1,  2,  5,  6,  7,  10, 11, 17, 18, 19, 20, 23, 26, 31, 32, 33,
                                           35, 36, 37, 38, 41, 42, 45, 46, 47, 48, 49, 50, 52, 53, 54, 55};
    return table;
}

PrintEffects FilmOverlayEffectList::effects() const
{
    PrintEffects list;
    for (const int n : numbers()) {
        auto frame = std::make_shared<OverayFrame>();
        frame->setEffectName("FilmOverlay " + std::to_string(n));
        frame->setBgFileName("Post " + std::to_string(n) + ".png");
        list.push_back(std::move(frame));
    }
    return list;
}

std::string PolaroidEffectList::listName() const { return "POLAROID"; }

PrintEffects PolaroidEffectList::effects() const
{
    return {std::make_shared<PolaroidFrame_Type1>(),  std::make_shared<PolaroidFrame_Type2>(),
            std::make_shared<PolaroidFrame_Type3>(),  std::make_shared<PolaroidFrame_Type4>(),
            std::make_shared<PolaroidFrame_Type8>(),  std::make_shared<PolaroidFrame_Type9>(),
            std::make_shared<PolaroidFrame_Type10>(), std::make_shared<PolaroidFrame_Type11>(),
            std::make_shared<PolaroidFrame_Type12>()};
}

std::shared_ptr<BasicEffectClass> FrameEffectClassList::randomEffect()
{
    // The pool holds 7 date prints, then 32 film overlays, then 9 instant-photo prints: 48 in all,
    // with the film overlays at positions 7 to 38.
    PrintEffects pool = DatePrintEffectList().effects();
    for (auto&& more : {FilmOverlayEffectList().effects(), PolaroidEffectList().effects()})
        pool.insert(pool.end(), more.begin(), more.end());

    auto& picks = recentPicks();
    std::lock_guard lock(picks.mutex);
    // With 48 prints the 49th draw finds the memory full and starts a new round. That draw may
    // repeat the very last pick, since nothing of the old round is kept.
    if (picks.recentRandomArray.size() >= pool.size()) {
        log("### 랜덤 모두 사용");
        picks.recentRandomArray.clear();
    }
    PrintEffects candidates;
    for (const auto& print : pool) {
        bool used = false;
        for (const auto& recent : picks.recentRandomArray)
            used = used || recent->name() == print->name();
        if (!used)
            candidates.push_back(print);
    }
    if (candidates.empty()) // only when two prints of the pool share a name
        candidates = pool;
    // The remainder keeps a custom source in range: with 48 candidates an answer of 50 selects
    // index 2. The built-in distribution includes its upper bound, hence size minus one, which
    // relies on the list not being empty here.
    const size_t index = picks.random ? picks.random(candidates.size()) % candidates.size()
                                      : std::uniform_int_distribution<size_t>(0, candidates.size() - 1)(picks.engine);
    const auto pick = candidates[index];
    print("recentRandomArray count > " + toText(picks.recentRandomArray.size()));
    print("recentRandomArray > " + describe(picks.recentRandomArray));
    print(pick->typeName() + "(" + pick->name() + ")");
    // Remembered after the logging, so the printed lists show the earlier picks only. The caller
    // receives this same instance, and its name is read afresh on later draws, so renaming it
    // changes which name counts as used.
    picks.recentRandomArray.push_back(pick);
    return pick;
}

std::vector<std::string> FrameEffectClassList::recentRandomNames()
{
    auto& picks = recentPicks();
    std::lock_guard lock(picks.mutex);
    std::vector<std::string> names;
    for (const auto& p : picks.recentRandomArray)
        names.push_back(p->name());
    return names;
}

FrameEffectClassList::RandomIndex FrameEffectClassList::setRandomSource(RandomIndex source)
{
    auto& picks = recentPicks();
    std::lock_guard lock(picks.mutex);
    // The previous source is returned, so a caller can put it back afterwards.
    return std::exchange(picks.random, std::move(source));
}

} // namespace kiplo
