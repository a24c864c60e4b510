/*
 * Exercises SafeFileWriter::write and SafeFileWriter::remove inside a fresh temporary folder,
 * checking the target's bytes and mode afterwards and that no other entry is left beside it. Both
 * return an empty QString on success and a message otherwise. The cases cover creating, shrinking
 * and emptying a file, writing through a symlink, a missing folder, a write cut short by a file
 * size limit, and a folder standing where the file should be.
 */
#include "platform/SafeFileWriter.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace cloakly;
using cloakly::test::readFile;
using cloakly::test::writeFile;

namespace {

class SafeFileWriterTest : public ::testing::Test {
protected:
    QString file(const QString& name) const { return m_dir.filePath(name); }
    QStringList folderEntries() const
    {
        // Hidden and system entries are listed too, so a leftover temporary file shows up even if
        // its name starts with a dot.
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_dir;
};

mode_t modeOf(const QString& path)
{
    // Zero-initialised so that a failed stat yields mode 0, which then fails the comparison.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type bits, so results compare with plain modes such as 0644.
    return st.st_mode & 07777;
}

} // namespace

TEST_F(SafeFileWriterTest, CreatesThenReplacesLeavingOnlyTheTarget)
{
    const QString path = file("Program.Cfg");
    // With a known umask of 022 the new file is expected to end up 0644; the old mask is restored
    // right after the call.
    const mode_t oldMask = ::umask(022);
    // The seven bytes include an embedded NUL, so this shows the data is written by its length,
    // not as a C string.
    EXPECT_EQ(SafeFileWriter::write(path, QByteArray("one\0two", 7)), QString());
    ::umask(oldMask);
    EXPECT_EQ(readFile(path), QByteArray("one\0two", 7));
    EXPECT_EQ(modeOf(path), mode_t(0644));

    // Shorter contents must not leave a tail of the old ones; the mode is kept.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(SafeFileWriter::write(path, "x"), QString());
    EXPECT_EQ(readFile(path), "x");
    EXPECT_EQ(modeOf(path), mode_t(0600));

    EXPECT_EQ(SafeFileWriter::write(path, {}), QString());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(readFile(path), QByteArray());
    EXPECT_EQ(folderEntries(), QStringList{"Program.Cfg"});
}

TEST_F(SafeFileWriterTest, WritesThroughASymlinkToItsTarget)
{
    const QString real = file("real.cfg");
    const QString link = file("link.cfg");
    writeFile(real, "old");
    ASSERT_TRUE(QFile::link(real, link));

    EXPECT_EQ(SafeFileWriter::write(link, "new"), QString());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), real);
    EXPECT_EQ(readFile(real), "new");
}

TEST_F(SafeFileWriterTest, MissingFolderFailsWithAReason)
{
    const QString path = file("missing/Program.Cfg");
    const QString error = SafeFileWriter::write(path, "data");
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(error.contains("Program.Cfg")) << error.toStdString();
    EXPECT_TRUE(folderEntries().isEmpty());
}

TEST_F(SafeFileWriterTest, FailedWriteKeepsOldContentsAndNoTemporaryFile)
{
    // Runs as root in CI, so permissions cannot make the write fail; a file size
    // limit does, in the middle of writing the data.
    const QString path = file("Program.Cfg");
    writeFile(path, "old contents");

    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process; ignoring it makes
    // the oversized write fail with an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // A 1024-byte limit lets the write start but stops it part way through the 4096-byte payload.
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString error = SafeFileWriter::write(path, QByteArray(4096, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readFile(path), "old contents");
    EXPECT_EQ(folderEntries(), QStringList{"Program.Cfg"});
}

TEST_F(SafeFileWriterTest, ReplacingAFolderFailsAndCleansUp)
{
    const QString path = file("Program.Cfg");
    // A folder named like the target means the final replacement cannot succeed; the folder must
    // survive and nothing else may be left beside it.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("Program.Cfg"));
    EXPECT_FALSE(SafeFileWriter::write(path, "data").isEmpty());
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(folderEntries(), QStringList{"Program.Cfg"});
}

TEST_F(SafeFileWriterTest, RemoveDeletesAndAcceptsAMissingFile)
{
    const QString path = file("URLHistory.txt");
    writeFile(path, "a\r\n");
    EXPECT_EQ(SafeFileWriter::remove(path), QString());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(SafeFileWriter::remove(path), QString());
}
