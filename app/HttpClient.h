// Requests to the maker's server: one at a time, the body streamed into a
// file or kept in memory, with a cap on its size, timeouts and a result that
// is good only for a complete answer with code 200. Certificate errors are
// never ignored: such a request fails.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>

class QIODevice;
class QNetworkReply;

struct THttpTimeouts {
    int StallMs = 20000; // no byte for this long ends the request
    int TotalMs = 0;     // the whole request within this time (0: no limit)
};

struct THttpRequest {
    QUrl Url;
    bool Head = false;
    qint64 MaxBytes = 1024 * 1024; // a longer body fails
    qint64 ExactBytes = -1;        // when not negative, the body must be exactly this long
    THttpTimeouts Timeouts;
    QByteArray UserAgent;          // empty: the library's own
    QByteArray Accept;             // empty: none
};

struct THttpResult {
    bool Ok = false;        // code 200, no error, the whole body within its limits
    bool Cancelled = false; // Cancel() ended it
    int Status = 0;         // the answer's code, 0 when there was none
    QString Error;          // why it is not Ok, as told to the user
};

using THttpProgressFn = std::function<void(qint64 received, qint64 total)>;
using THttpDoneFn = std::function<void(const THttpResult& result)>;

class THttpClient : public QObject {
public:
    explicit THttpClient(QObject* parent = nullptr);
    ~THttpClient() override;

    bool Running() const { return !reply_.isNull(); }

    // Starts a request. The body goes to sink, or into Body() when sink is
    // null; progress reports the bytes so far and the expected total (-1
    // when unknown); done is called once at the end. False, and nothing
    // starts, while another request runs.
    bool Start(const THttpRequest& request, QIODevice* sink, THttpProgressFn progress, THttpDoneFn done);
    // Runs a request to its end while the program's events are processed.
    THttpResult Run(const THttpRequest& request, QIODevice* sink, THttpProgressFn progress = {});
    // Ends the running request; its result says Cancelled.
    void Cancel();

    // The body of the last request started without a sink.
    const QByteArray& Body() const { return body_; }
    // The Content-Type of the last answer.
    QByteArray ContentType() const { return contentType_; }

private:
    void OnHeaders();
    void OnData();
    void OnFinished();
    THttpResult Outcome();
    void Stop(bool* reason);
    void StopSoon();

    QNetworkAccessManager nam_;
    QPointer<QNetworkReply> reply_;
    QTimer deadline_;
    THttpRequest request_;
    QIODevice* sink_ = nullptr;
    THttpProgressFn progress_;
    THttpDoneFn done_;
    QByteArray body_;
    QByteArray contentType_;
    qint64 received_ = 0;
    int refusedStatus_ = 0;
    bool cancelled_ = false;
    bool timedOut_ = false;
    bool tooLong_ = false;
    bool writeFailed_ = false;
};
