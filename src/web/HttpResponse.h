#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// The head of every answer the live view gives: the status line, the given headers, the
// length, and the headers that keep the pages to themselves (no caching, no sniffing, no
// framing, a content security policy unless one is given, HSTS over HTTPS). Over HTTPS a
// cookie is kept to HTTPS.
QByteArray httpResponseHead(int status, const QByteArray& type, qsizetype bodySize, bool keepAlive,
                            bool secure, const QList<QPair<QByteArray, QByteArray>>& extra = {});

// The policy of the signed-in pages; the sign-in page carries its style inline and gets
// kSignInSecurity.
extern const QByteArray kPageSecurity;
extern const QByteArray kSignInSecurity;
