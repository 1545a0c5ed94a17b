// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/desktop/PemFiles.h"

#include <QByteArrayList>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace quillfen::platform {

namespace {

const QByteArray kOne = "-----BEGIN CERTIFICATE-----\nMQ==\n-----END CERTIFICATE-----";
const QByteArray kTwo = "-----BEGIN CERTIFICATE-----\nMg==\n-----END CERTIFICATE-----";

QByteArrayList listOf(const PemCertificates &certificates)
{
    return {certificates.begin(), certificates.end()};
}

} // namespace

class PemFilesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void findsCertificates_data()
    {
        struct Row {
            const char *name;
            QByteArray text;
            QByteArrayList certificates;
        };
        const Row rows[] = {
            {.name = "nothing", .text = {}, .certificates = {}},
            {.name = "no PEM", .text = "\x30\x82\x01\x0a\0"_ba, .certificates = {}},
            {.name = "one", .text = kOne + '\n', .certificates = {kOne}},
            {.name = "without a line end", .text = kOne, .certificates = {kOne}},
            {.name = "two", .text = kOne + '\n' + kTwo + '\n', .certificates = {kOne, kTwo}},
            {.name = "two on a line", .text = kOne + kTwo, .certificates = {kOne, kTwo}},
            {.name = "with words around them",
             .text = "# first\n" + kOne + "\n# second\n" + kTwo + "\n# end\n",
             .certificates = {kOne, kTwo}},
            {.name = "one twice", .text = kOne + '\n' + kOne + '\n', .certificates = {kOne}},
            {.name = "beside a key",
             .text = "-----BEGIN PRIVATE KEY-----\nMw==\n-----END PRIVATE KEY-----\n" + kOne,
             .certificates = {kOne}},
            {.name = "an end without a beginning",
             .text = "-----END CERTIFICATE-----\n" + kOne,
             .certificates = {kOne}},
            {.name = "a second one cut short",
             .text = kOne + '\n' + kTwo.chopped(1),
             .certificates = {kOne}},
        };
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArrayList>("certificates");
        for (const Row &row : rows)
            QTest::newRow(row.name) << row.text << row.certificates;
    }
    void findsCertificates()
    {
        QFETCH(QByteArray, text);
        QTEST(listOf(pemCertificates(text)), "certificates");
    }

    void findsOnlyWholeOnesWhereverTheTextEnds()
    {
        const QByteArray text = kOne + '\n' + kTwo;
        for (qsizetype length = 0; length <= text.size(); ++length) {
            const std::size_t whole =
                (length >= kOne.size() ? 1 : 0) + (length == text.size() ? 1 : 0);
            QCOMPARE(pemCertificates(text.first(length)).size(), whole);
        }
    }

    void readsFiles()
    {
        const QTemporaryDir folder;
        QFile file(folder.filePath(u"two.pem"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(200'000, '#') + '\n' + kOne + '\n' + kTwo); // in several pieces
        file.close();
        QCOMPARE(listOf(pemCertificatesIn(QFile::encodeName(file.fileName()).toStdString())),
                 (QByteArrayList{kOne, kTwo}));
    }

    void findsNothingInWhatIsNoFile_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("nothing") << "/nowhere/at/all.pem"_ba;
        QTest::newRow("no name") << ""_ba;
        QTest::newRow("a folder") << "/etc"_ba;
        QTest::newRow("an endless file") << "/dev/zero"_ba;
    }
    void findsNothingInWhatIsNoFile()
    {
        QFETCH(QByteArray, path);
        QCOMPARE(listOf(pemCertificatesIn(path.toStdString())), QByteArrayList());
    }
};

} // namespace quillfen::platform

QTEST_GUILESS_MAIN(quillfen::platform::PemFilesTest)
#include "PemFilesTest.moc"
