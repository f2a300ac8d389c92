/*
 * Gathers the outputs the session accepts into one list and gives that list to a synchroniser,
 * whose delegate comes from the frame path. The depth output decides the outcome: if it is refused
 * or has no connection, the camera starts with no synchroniser, while a refused metadata output is
 * merely left out. The wrapper needs its sound output beforehand if sound is to be synchronised.
 */
#include "camera/session/DepthSetUp.h"

#include "camera/PartInterfaces.h"
#include "camera/session/CameraSession.h"
#include "camera/session/MidasCamera.h"
#include "media/capture/CaptureOutputs.h"
#include "platform/Log.h"

#include <algorithm>

namespace kiplo {

void setDepthDataDelegate_new(CameraSession& s, FrameSink* frames)
{
    log("setDepthDataDelegate_new");
    const auto camera = s.videoCamera;
    if (!camera) {
        log("Error: videoCamera is nil");
        return;
    }
    if (!camera->videoDataOutput) {
        log("Error: videoDataOutput is nil");
        return;
    }
    s.metadataOutput = media::MetadataOutput::create();
    s.depthDataOutput = media::DepthDataOutput::create();
    std::vector<std::shared_ptr<media::CaptureOutput>> outputs{camera->videoDataOutput};
    if (camera->audioDataOutput)
        outputs.push_back(camera->audioDataOutput);

    media::CaptureSession& session = *camera->captureSession;
    media::ConfigurationScope configuration(session);
    // Dropped before the checks below, so neither early return leaves a synchroniser from an
    // earlier set-up behind.
    s.outputSynchronizer.reset();
    if (!session.canAddOutput(s.depthDataOutput)) {
        log("Could not add depth data output to the session");
        // Closes the batch of changes before the start, whose worker on another queue must not
        // meet a half-made configuration.
        configuration.commit();
        camera->start();
        return;
    }
    session.addOutput(s.depthDataOutput);
    outputs.push_back(s.depthDataOutput);
    const auto depthConnection = s.depthDataOutput->connection(media::MediaType::depthData);
    if (!depthConnection) {
        log("No depthDataOutput connection available");
        configuration.commit();
        camera->start();
        return;
    }
    depthConnection->setEnabled(true);
    // `s.metadataOutput` is set even when the session refuses it, so this flag decides whether the
    // frame path is told of it.
    bool metadataAdded = false;
    if (session.canAddOutput(s.metadataOutput)) {
        session.addOutput(s.metadataOutput);
        outputs.push_back(s.metadataOutput);
        metadataAdded = true;
        const auto available = s.metadataOutput->availableMetadataObjectTypes();
        if (std::find(available.begin(), available.end(), media::MetadataObjectType::face) != available.end())
            s.metadataOutput->setMetadataObjectTypes({media::MetadataObjectType::face});
    }
    configuration.commit();

    s.outputSynchronizer = media::OutputSynchronizer::create(outputs);
    const FrameSink::SynchronizedOutputs delivered{camera->videoDataOutput, camera->audioDataOutput,
                                                   metadataAdded ? s.metadataOutput : nullptr};
    s.outputSynchronizer->setDelegate(frames ? frames->synchronizerDelegate(delivered) : nullptr,
                                      media::deliverOn(s.videoDepthQueue));
    camera->start();
    log("Output Synchronizer 구성 완료");
}

} // namespace kiplo
