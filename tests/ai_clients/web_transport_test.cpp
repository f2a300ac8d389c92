// The transport against the local fake (time-out, cancel, cap, a cut reply, refused addresses)
// and the service task's delivery on the main queue.
#include "ai_clients_test_support.h"

#include "ai/clients/web/HttpTransport.h"
#include "ai/clients/web/ServiceTask.h"
#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"

#include <QThread>

#include <atomic>
#include <thread>

namespace kiplo {
using namespace web;
using fake::Answer;

namespace {

// The first half sends requests through HttpTransport to the local fake and checks that a call
// ends either in a reply, whatever its status, or in one fixed TransportError. The second half
// runs ServiceTask without any network: a callable does the work, its result comes back through
// the main queue, and the test has to pump events before it can see it. Cancellation runs through
// both halves as a stop token, which must end a transfer or a sleep already under way.
class WebTransport : public testing::FakeServiceTest {
protected:
    HttpRequest get(const std::string& path) const
    {
        HttpRequest r;
        r.url = fake.url() + path;
        return r;
    }
};

} // namespace

TEST_F(WebTransport, GivesStatusAndBody)
{
    fake.script({.status = 418, .body = "short and stout"}, "/x");
    auto reply = HttpTransport().send(get("/x"));
    ASSERT_TRUE(reply);
    // An error status is still a reply: the transport reports failures of the connection and
    // leaves the judging of status codes to its caller.
    EXPECT_EQ(reply->status, 418);
    EXPECT_EQ(reply->body, "short and stout");
}

TEST_F(WebTransport, EndsWithFixedTexts)
{
    // A reply held past the idle time-out.
    fake.script({.body = "late", .hold = true}, "/held");
    auto late = HttpTransport({.idleTimeout = 1}).send(get("/held"));
    // Lets the held reply go before the assertion, which would leave the test early if it failed.
    fake.release();
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), TransportError::timedOut);

    // A reply over the cap, announced or not.
    fake.script({.body = std::string(2 << 20, 'x')}, "/big");
    // Two MiB against a cap of one. The cap belongs to this one transport object, so the calls
    // after it run with the default.
    auto big = HttpTransport({.replyCap = 1 << 20}).send(get("/big"));
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error(), TransportError::tooLarge);

    // A reply cut short.
    fake.script({.body = std::string(100000, 'y'), .cut = true}, "/cut");
    auto cut = HttpTransport().send(get("/cut"));
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error(), TransportError::connectionLost);

    // Nothing listening.
    const std::string closed = fake.url();
    // With the fake stopped, nothing answers at the address saved above. This has to remain the
    // last step, since no later request could be served.
    fake.stop();
    HttpRequest request;
    request.url = closed + "/x";
    auto none = HttpTransport().send(request);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), TransportError::unreachable);
}

TEST_F(WebTransport, RefusesInnerAddressesWhenAsked)
{
    HttpRequest request = get("/x");
    request.allowInnerAddresses = false;
    auto refused = HttpTransport().send(request);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), TransportError::unreachable);
    // The error is the same as for a dead address, so the empty log is what proves that the
    // refusal came before any request was made.
    EXPECT_EQ(fake.requestCount(), 0u);
}

TEST_F(WebTransport, RedirectsAreRepliesUnlessFollowedToHttps)
{
    fake.script({.status = 307, .headers = {{"Location", fake.url() + "/target"}}}, "/moved");
    auto reply = HttpTransport().send(get("/moved"));
    ASSERT_TRUE(reply);
    // Without followRedirects the 307 itself is the answer, and the Location is left for the
    // caller to look at.
    EXPECT_EQ(reply->status, 307);

    // Downloads follow redirects to https only: the fake's http target is never asked.
    fake.script({.status = 302, .headers = {{"Location", fake.url() + "/target"}}}, "/moved");
    HttpRequest download = get("/moved");
    download.followRedirects = true;
    EXPECT_FALSE(HttpTransport().send(download));
    // The log covers both calls, so this also confirms that the first one did not follow its
    // redirect.
    for (const auto& r : fake.requests())
        EXPECT_NE(r.path, "/target");
}

TEST_F(WebTransport, StopsAtOnceWhenCancelled)
{
    fake.script({.body = "never", .hold = true}, "/held");
    std::stop_source stop;
    // Starts as an error other than the expected one, so the final check cannot pass unless the
    // thread really stored a result.
    Expected<HttpReply, TransportError> result = unexpected(TransportError::unreachable);
    std::thread call([&] { result = HttpTransport().send(get("/held"), stop.get_token()); });
    // The stop must come after the fake has the request; earlier, it would test only a call that
    // never started.
    ASSERT_TRUE(fake.waitForRequests(1, 10));
    stop.request_stop();
    call.join(); // before the release: the stop ended the transfer
    fake.release();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), TransportError::cancelled);

    // The token is already stopped, so the call fails without contacting the fake, whose count
    // stays at 1.
    EXPECT_EQ(HttpTransport().send(get("/x"), stop.get_token()).error(), TransportError::cancelled);
    EXPECT_EQ(fake.requestCount(), 1u);
}

TEST_F(WebTransport, SendsTheBodyAndHeadersAsGiven)
{
    // Three MiB, large enough that some HTTP libraries would announce such a body with an "Expect:
    // 100-continue" header and wait. The last check makes sure that none is sent.
    const std::string body(3 << 20, 'b');
    HttpRequest post = get("/upload");
    post.method = "POST";
    post.body = body;
    post.headers = {{"Content-Type", "application/json"}, {"X-One", "1"}};
    ASSERT_TRUE(HttpTransport().send(post));
    const auto r = fake.requests().at(0);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.body.size(), body.size());
    // Sent as "X-One" and looked up in lower case, as header names do not depend on case.
    EXPECT_EQ(r.header("x-one"), "1");
    EXPECT_FALSE(r.hasHeader("Expect"));
}

namespace {

gpu::PlatformImage tinyImage() { return testing::scenePhoto(4, 3); }

} // namespace

TEST(WebServiceTask, DeliversOnceOnTheMainThreadWhileTheOwnerLives)
{
    Lifetime owner;
    // Atomic because the work may run on another thread; the vector needs no such care, being
    // filled by the delivery on the main thread.
    std::atomic<int> calls{0};
    std::vector<ServiceTask::Result> results;
    bool onMain = false;
    auto task = ServiceTask::run(
        owner, [&](std::stop_token) -> ServiceTask::Result { ++calls; return tinyImage(); },
        [&](ServiceTask::Result r) {
            onMain = MainQueue::isMainThread();
            results.push_back(std::move(r));
        });
    ASSERT_TRUE(testing::pumpUntil([&] { return !results.empty(); }));
    // Gives a mistaken second delivery the chance to arrive before the results are counted.
    testing::pumpEvents();
    EXPECT_EQ(results.size(), 1u);
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(results[0]);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(task.isRunning());
}

TEST(WebServiceTask, CancelEndsTheCallAndDeliversTheCancellation)
{
    Lifetime owner;
    std::vector<ServiceTask::Result> results;
    auto sleeper = systemSleeper();
    // Stands in for a long service call. The sleep returns false when the stop cuts it short, so
    // the test ends at once instead of after 600 seconds. The sleeper is captured by value, so
    // each copy of the callable has its own handle to it.
    auto block = [sleeper](std::stop_token stop) -> ServiceTask::Result {
        if (!sleeper->sleep(600, stop))
            return unexpected(ServiceError::cancelled());
        return tinyImage();
    };
    auto task = ServiceTask::run(owner, block, [&](ServiceTask::Result r) { results.push_back(std::move(r)); });
    EXPECT_TRUE(task.isRunning());
    task.cancel();
    ASSERT_TRUE(testing::pumpUntil([&] { return !results.empty(); }));
    EXPECT_EQ(describe(results[0].error()), "Cancelled.");

    // The application's willTerminate step cancels every task.
    auto first = ServiceTask::run(owner, block, [&](ServiceTask::Result r) { results.push_back(std::move(r)); });
    // Started without an owner, to show that cancelAll() reaches such tasks as well as those bound
    // to a Lifetime.
    auto second = ServiceTask::run(block, [&](ServiceTask::Result r) { results.push_back(std::move(r)); });
    ServiceTask::cancelAll();
    ASSERT_TRUE(testing::pumpUntil([&] { return results.size() == 3; }));
    // The two deliveries may arrive in either order; both must be cancellations, so the positions
    // do not matter.
    EXPECT_EQ(results[1].error(), ServiceError::cancelled());
    EXPECT_EQ(results[2].error(), ServiceError::cancelled());
}

TEST(WebServiceTask, SkipsTheDeliveryWhenTheOwnerIsGone)
{
    // Held by pointer so that the test can end the owner's life at a moment of its choosing.
    auto owner = std::make_unique<Lifetime>();
    std::atomic<bool> returned{false};
    int delivered = 0;
    auto task = ServiceTask::run(
        *owner, [&](std::stop_token) -> ServiceTask::Result { returned = true; return tinyImage(); },
        [&](ServiceTask::Result) { ++delivered; });
    // No events are pumped between the start and this line, so the delivery cannot have run yet,
    // even if the work is already finished.
    owner.reset();
    // Waits until the work has really run and the task has ended; a count of zero would prove
    // nothing if the call had never returned.
    ASSERT_TRUE(testing::pumpUntil([&] { return returned && !task.isRunning(); }));
    testing::pumpEvents();
    EXPECT_EQ(delivered, 0);
}

} // namespace kiplo
