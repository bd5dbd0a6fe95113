/*
 * One request at a time goes through the client's own network manager. Start resets the
 * per-request state, builds the request and connects the reply's signals. OnHeaders checks the
 * status and the announced length, and OnData counts the bytes against the cap and passes them to
 * the sink or to the body. OnFinished turns the flags set on the way into one result through
 * Outcome, then calls the done callback. Run wraps Start in a local event loop to wait for that
 * callback. The flags cancelled_, timedOut_, tooLong_, writeFailed_ and refusedStatus_ record why
 * a reply was ended early.
 */
#include "HttpClient.h"

#include "SafeFiles.h"

#include <QEventLoop>
#include <QIODevice>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

namespace {

// A 3xx status belongs to an intermediate answer while redirects are followed, so it counts
// neither as success nor as a refusal.
bool IsRedirect(int status)
{
    return status >= 300 && status < 400;
}

} // namespace

THttpClient::THttpClient(QObject* parent)
    : QObject(parent)
{
    deadline_.setSingleShot(true);
    // When the total deadline expires, timedOut_ is set and the reply is aborted; its finished
    // signal then ends the request through OnFinished.
    connect(&deadline_, &QTimer::timeout, this, [this] { Stop(&timedOut_); });
}

THttpClient::~THttpClient()
{
    // Nobody waits for the answer any more.
    done_ = nullptr;
    // The callbacks are dropped before the abort, so whatever the abort triggers reaches no caller
    // of a client being destroyed.
    progress_ = nullptr;
    Cancel();
}

bool THttpClient::Start(const THttpRequest& request, QIODevice* sink, THttpProgressFn progress, THttpDoneFn done)
{
    if (Running())
        return false;
    request_ = request;
    sink_ = sink;
    progress_ = std::move(progress);
    done_ = std::move(done);
    body_.clear();
    contentType_.clear();
    received_ = 0;
    refusedStatus_ = 0;
    // Outcome reads these flags, so one left from the previous request would give this one a wrong
    // error.
    cancelled_ = timedOut_ = tooLong_ = writeFailed_ = false;

    QNetworkRequest r(request.Url);
    r.setTransferTimeout(request.Timeouts.StallMs);
    // Redirects are followed, but never from https to http.
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!request.UserAgent.isEmpty())
        r.setHeader(QNetworkRequest::UserAgentHeader, request.UserAgent);
    if (!request.Accept.isEmpty())
        r.setRawHeader("Accept", request.Accept);

    QNetworkReply* reply = request.Head ? nam_.head(r) : nam_.get(r);
    reply_ = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, &THttpClient::OnHeaders);
    connect(reply, &QIODevice::readyRead, this, &THttpClient::OnData);
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (progress_)
            progress_(received, total);
    });
    connect(reply, &QNetworkReply::finished, this, &THttpClient::OnFinished);
    // With TotalMs at 0 the deadline timer never starts, and only the stall timeout applies.
    if (request.Timeouts.TotalMs > 0)
        deadline_.start(request.Timeouts.TotalMs);
    return true;
}

THttpResult THttpClient::Run(const THttpRequest& request, QIODevice* sink, THttpProgressFn progress)
{
    THttpResult result;
    bool finished = false;
    QEventLoop loop;
    // The callback writes into Run's own locals; Run waits below and cancels the request before
    // returning, so it does not outlive them.
    const bool started = Start(request, sink, std::move(progress), [&](const THttpResult& r) {
        result = r;
        finished = true;
        loop.quit();
    });
    if (!started) {
        result.Error = QStringLiteral("Another transfer is still running.");
        return result;
    }
    if (!finished)
        loop.exec();
    // The loop also ends when the program quits: the request ends with it.
    if (!finished)
        Cancel();
    // If the cancel brought no callback, the result is marked cancelled here instead.
    if (!finished) {
        result.Cancelled = true;
        result.Error = QStringLiteral("The transfer was cancelled.");
    }
    return result;
}

void THttpClient::Cancel()
{
    Stop(&cancelled_);
}

void THttpClient::Stop(bool* reason)
{
    // With no reply running, the flag is not set either, so a Cancel while idle changes nothing.
    if (!reply_)
        return;
    *reason = true;
    reply_->abort();
}

void THttpClient::OnHeaders()
{
    if (!reply_)
        return;
    // The type is taken on every header change, so after redirects it is that of the last answer.
    contentType_ = reply_->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || IsRedirect(status.toInt()))
        return;
    // An error page is not read at all.
    if (status.toInt() != 200) {
        // Outcome reports this remembered code ahead of the reply's status attribute.
        refusedStatus_ = status.toInt();
        StopSoon();
        return;
    }
    // A HEAD answer has no body, so its announced length is not held against the limits.
    if (request_.Head)
        return;
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid()) {
        const qint64 announced = length.toLongLong();
        // With MaxBytes at 1 MiB and ExactBytes at 500, an announced 600 fails here although it is
        // far below MaxBytes.
        if (announced > request_.MaxBytes || (request_.ExactBytes >= 0 && announced > request_.ExactBytes)) {
            tooLong_ = true;
            StopSoon();
        }
    }
}

void THttpClient::StopSoon()
{
    // Not from inside the reply's own header signal, which Qt does not
    // expect to end the reply.
    QNetworkReply* reply = reply_;
    // The reply is the context of the queued call, so the call is dropped if the reply is deleted
    // first.
    QTimer::singleShot(0, reply, [reply] { reply->abort(); });
}

void THttpClient::OnData()
{
    if (!reply_)
        return;
    const QByteArray data = reply_->readAll();
    // After a refusal the rest is only drained until the reply ends.
    if (data.isEmpty() || refusedStatus_ || tooLong_ || writeFailed_)
        return;
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() != 200)
        return; // the body of a redirect
    // The bytes are counted before the cap check, so Received may exceed the cap by the last
    // chunk.
    received_ += data.size();
    // With ExactBytes set, the smaller limit applies: ExactBytes 2,000,000 and MaxBytes 1,048,576
    // give a cap of 1,048,576.
    const qint64 cap = request_.ExactBytes >= 0 ? std::min(request_.ExactBytes, request_.MaxBytes) : request_.MaxBytes;
    if (received_ > cap) {
        tooLong_ = true;
        StopSoon();
        return;
    }
    if (!sink_) {
        body_.append(data);
    } else if (!SafeFile_WriteAll(*sink_, data)) {
        writeFailed_ = true;
        StopSoon();
    }
}

THttpResult THttpClient::Outcome()
{
    THttpResult r;
    r.Received = received_;
    // Outcome must run while reply_ is still set; OnFinished calls it before clearing the reply.
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    r.Status = refusedStatus_ ? refusedStatus_ : status.toInt();
    const QString reason = reply_->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const QNetworkReply::NetworkError error = reply_->error();
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);

    // The reasons are tested in a fixed order and the first match wins: a cancel during a refused
    // answer reports the cancel.
    if (cancelled_) {
        r.Cancelled = true;
        r.Error = QStringLiteral("The transfer was cancelled.");
    } else if (writeFailed_) {
        // sink_ is still set here, because OnFinished clears it only after Outcome.
        r.Error = QStringLiteral("The download could not be written to disk: %1").arg(sink_->errorString());
    } else if (tooLong_) {
        r.Error = QStringLiteral("The server sent more than the %1 bytes expected.")
                      .arg(request_.ExactBytes >= 0 ? request_.ExactBytes : request_.MaxBytes);
    } else if (refusedStatus_ || (error == QNetworkReply::NoError && r.Status != 200)) {
        r.Error = QStringLiteral("The server answered %1 %2.").arg(r.Status).arg(reason).trimmed();
    } else if (timedOut_ || error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
        // Qt ends a stalled transfer as if it had been cancelled.
        r.Error = QStringLiteral("The server did not answer in time.");
    } else if (error != QNetworkReply::NoError) {
        r.Error = QStringLiteral("The transfer failed: %1").arg(reply_->errorString());
    } else if (!request_.Head && length.isValid() && length.toLongLong() != received_) {
        // A reply that ends without error short of its Content-Length fails: 800 bytes of an
        // announced 1000 give "ended after 800 of 1000 bytes".
        r.Error = QStringLiteral("The transfer ended after %1 of %2 bytes.").arg(received_).arg(length.toLongLong());
    } else if (!request_.Head && request_.ExactBytes >= 0 && received_ != request_.ExactBytes) {
        r.Error = QStringLiteral("The server sent %1 bytes where %2 were expected.")
                      .arg(received_)
                      .arg(request_.ExactBytes);
    } else {
        r.Ok = true;
    }
    return r;
}

void THttpClient::OnFinished()
{
    if (!reply_)
        return;
    // The deadline is stopped so that it cannot fire into a request started by the callback.
    deadline_.stop();
    // Whatever arrived after the last readyRead.
    if (reply_->error() == QNetworkReply::NoError)
        OnData();
    const THttpResult result = Outcome();
    // The reply is deleted later because this runs inside its own finished signal.
    reply_->deleteLater();
    reply_ = nullptr;
    sink_ = nullptr;
    progress_ = nullptr;
    // Cleared first: the callback may start the next request.
    THttpDoneFn done = std::move(done_);
    done_ = nullptr;
    if (done)
        done(result);
}
