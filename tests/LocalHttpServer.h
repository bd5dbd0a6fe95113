// A small HTTP server on 127.0.0.1 for the tests of the maker's server: it
// answers every request from a table of canned answers by path, records the
// requests, and can cut an answer short, send more than it announces, or
// stall. It runs in the test's own thread: the program's requests wait in
// event loops, which serve it.
#pragma once

#include "MakerSite.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMap>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

#include <gtest/gtest.h>

struct TCannedAnswer {
    int status = 200;
    QByteArray body;
    // The Content-Length sent: -1 the body's size, -2 none (the body ends
    // when the connection closes).
    qint64 announced = -1;
    // The bytes of the body sent (-1: all); with stall the connection then
    // stays open without another byte, otherwise it closes.
    qint64 sent = -1;
    bool stall = false;
    bool silent = false; // no answer at all, the connection left open
    QByteArray contentType = "application/octet-stream";
};

// A certificate for 127.0.0.1 signed by itself, which no client trusts,
// with its key, made by the openssl tool; false when there is no tool.
inline bool MakeSelfSignedCertificate(const QString& folder, QSslConfiguration& config)
{
    const QString cert = QDir(folder).filePath(QStringLiteral("cert.pem"));
    const QString key = QDir(folder).filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
    if (!openssl.waitForFinished(-1) || openssl.exitCode() != 0)
        return false;
    QFile c(cert), k(key);
    if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly))
        return false;
    config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(c.readAll()));
    config.setPrivateKey(QSslKey(k.readAll(), QSsl::Rsa));
    return !config.localCertificate().isNull() && !config.privateKey().isNull();
}

class TLocalHttpServer {
public:
    // With a TLS configuration the server speaks https.
    explicit TLocalHttpServer(const QSslConfiguration* tls = nullptr)
    {
        if (tls) {
            auto* ssl = new QSslServer;
            ssl->setSslConfiguration(*tls);
            server_.reset(ssl);
            scheme_ = QStringLiteral("https");
        } else {
            server_ = std::make_unique<QTcpServer>();
        }
        EXPECT_TRUE(server_->listen(QHostAddress::LocalHost, 0));
        QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, server_.get(), [this] {
            while (QTcpSocket* socket = server_->nextPendingConnection())
                Serve(socket);
        });
    }

    // The server's address, as the installation's setting gives it.
    QString Base() const { return QStringLiteral("%1://127.0.0.1:%2/").arg(scheme_).arg(server_->serverPort()); }

    void Set(const QString& path, const TCannedAnswer& answer) { answers_[path] = answer; }
    void Set(const QString& path, const QByteArray& body, const QByteArray& type = "application/octet-stream")
    {
        TCannedAnswer a;
        a.body = body;
        a.contentType = type;
        answers_[path] = a;
    }

    // Every request so far as "METHOD target", the target as sent.
    QStringList Requests;
    int Count(const QString& method, const QString& path) const
    {
        int n = 0;
        for (const QString& r : Requests) {
            const QString target = r.section(QLatin1Char(' '), 1);
            if (r.startsWith(method + QLatin1Char(' ')) && target.section(QLatin1Char('?'), 0, 0) == path)
                ++n;
        }
        return n;
    }
    // The request headers of the last request.
    QByteArray LastHeaders;

private:
    void Serve(QTcpSocket* socket)
    {
        socket->setParent(server_.get());
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0 || socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            LastHeaders = buffer->left(end);
            const QList<QByteArray> line = buffer->left(buffer->indexOf("\r\n")).split(' ');
            const QString method = QString::fromLatin1(line.value(0));
            const QString target = QString::fromLatin1(line.value(1));
            Requests.append(method + QLatin1Char(' ') + target);
            Answer(socket, method == QLatin1String("HEAD"), target.section(QLatin1Char('?'), 0, 0));
        });
    }

    void Answer(QTcpSocket* socket, bool head, const QString& path)
    {
        TCannedAnswer a;
        if (answers_.value(path).silent)
            return;
        if (answers_.contains(path)) {
            a = answers_[path];
        } else {
            a.status = 404;
            a.body = "<html><body>Not Found</body></html>";
            a.contentType = "text/html";
        }
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(a.status) + (a.status == 200 ? " OK" : " Not Found") +
                           "\r\nContent-Type: " + a.contentType + "\r\nConnection: close\r\n";
        if (a.announced != -2)
            reply += "Content-Length: " + QByteArray::number(a.announced == -1 ? a.body.size() : a.announced) + "\r\n";
        reply += "\r\n";
        if (!head)
            reply += a.sent < 0 ? a.body : a.body.left(a.sent);
        socket->write(reply);
        if (!a.stall)
            socket->disconnectFromHost();
    }

    std::unique_ptr<QTcpServer> server_;
    QString scheme_ = QStringLiteral("http");
    QMap<QString, TCannedAnswer> answers_;
};

// Sets the installation's server address (an empty one: none).
inline void SetServerAddress(const QString& address)
{
    const QString file = InstallationSettingsFile();
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[Maker]\nServerAddress=" + address.toUtf8() + "\n");
}
