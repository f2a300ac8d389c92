#pragma once
// The older video editor presented over a window of the test's own (844 × 390, the main
// navigator's host) on the manual clock without sound, with a host that keeps the editor it
// opened and records what it is told.

#include "effectview/video/KiploRND_VideoEditor.h"
#include "media/video/MovieAsset.h"
#include "media/video/Player.h"
#include "platform/ui/Navigator.h"

#include "PaintedWindow.h"
#include "ScopedEnv.h"
#include "TestSupport.h"

#include <QPointer>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kiplo::testing {

using Asset = std::shared_ptr<const media::MovieAsset>;

inline constexpr QSize kLandscape{844, 390};

// The camera screen's part: it keeps the editor it opened and records what it is told.
struct HostScreen : QWidget, Delegate_KiploRND_VideoEditor {
    QPointer<KiploRND_VideoEditor> videoEditor;
    std::vector<std::string> calls;
    std::vector<QString> saved; // the files handed over
    void saveVideo(const QString& url) override
    {
        calls.push_back("saveVideo");
        saved.push_back(url);
    }
    void exportRequested() override { calls.push_back("exportRequested"); }
    void editorClosed() override { calls.push_back("editorClosed"); }
};

class VideoEditorTest : public ::testing::Test {
protected:
    ScopedEnv audio_{"KIPLO_AUDIO_OUTPUT", "none"};
    VideoEditorTest() : navigator_(&host_)
    {
        useManualScheduler();
        Navigator::setMain(&navigator_);
        EXPECT_TRUE(showWindow(&host_, kLandscape));
    }
    ~VideoEditorTest() override
    {
        closeEditor();
        Navigator::setMain(nullptr);
    }
    // The open editor gone, as the navigator lets go of it.
    void closeEditor()
    {
        navigator_.dismissAll();
        EXPECT_TRUE(pumpUntil([&] { return !host_.videoEditor; }));
        runMainQueue();
    }

    // Presented over the host; with a clip, until its first picture shows.
    KiploRND_VideoEditor& open(const Asset& clip, std::shared_ptr<KiploRND_VideoEditor_UIConfig> config = nullptr)
    {
        std::optional<QUrl> url;
        if (clip)
            url = QUrl::fromLocalFile(QString::fromStdString(clip->path()));
        host_.videoEditor = KiploRND_VideoEditor::present(&host_, url, std::move(config));
        EXPECT_TRUE(host_.videoEditor);
        KiploRND_VideoEditor& editor = *host_.videoEditor;
        advance(KiploRND_VideoEditor::kStartDelay);
        if (clip) {
            EXPECT_TRUE(shows(editor, clip));
        }
        return editor;
    }
    // Waits until `clip` is the player's movie and its picture is there.
    static bool shows(KiploRND_VideoEditor& editor, const Asset& clip)
    {
        return pumpUntil([&] {
            runMainQueue();
            const auto p = editor.player();
            return p && p->currentItem() && p->currentItem()->asset() &&
                   p->currentItem()->asset()->path() == clip->path() && p->currentFrame();
        });
    }
    // Moves the clock a picture (0.1 s) at a time, each once the next two pictures are made.
    static void step(media::Player& player, double seconds)
    {
        for (double done = 0; done < seconds - 1e-9; done += 0.1) {
            const double end = player.currentItem()->duration().seconds();
            const double until = std::min(player.currentTime().seconds() + 0.2, end);
            ASSERT_TRUE(pumpUntil([&] { return player.bufferedUntil().seconds() >= until - 1e-6; }));
            runMainQueue();
            advance(std::min(0.1, seconds - done));
        }
    }
    static QPoint centreOf(QWidget* part, QWidget* in)
    {
        return part->mapTo(in, part->rect().center());
    }

    HostScreen host_;
    Navigator navigator_;
};

} // namespace kiplo::testing
