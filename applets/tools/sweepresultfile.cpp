#include "sweepresultfile.h"

#include <filesystem>
#include <system_error>

namespace {

// Beyond this many sweeps that died on one target, something else is wrong.
constexpr int MaxPartFiles = 100;

std::filesystem::path nativePath(const QString &name)
{
    return std::filesystem::path(name.toStdU16String());
}

} // namespace

SweepResultFile::SweepResultFile(const QString &target) : m_target(target) { }

bool SweepResultFile::open()
{
    for (int n = 1; n <= MaxPartFiles; ++n) {
        m_file.setFileName(n == 1 ? m_target + QStringLiteral(".part")
                                  : QStringLiteral("%1.%2.part").arg(m_target).arg(n));
        if (m_file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::NewOnly)) {
            m_stream.setDevice(&m_file);
            return true;
        }
        if (!m_file.exists()) {
            m_error = m_file.errorString();
            return false;
        }
    }
    m_error = QStringLiteral("%1 files beside it are left from earlier sweeps").arg(MaxPartFiles);
    return false;
}

void SweepResultFile::flush()
{
    // the stream hands its buffer to the file, and the file its own to the system
    m_stream.flush();
}

bool SweepResultFile::commit()
{
    m_stream.flush();
    const bool written = m_stream.status() == QTextStream::Ok &&
            m_file.error() == QFileDevice::NoError;
    if (!written)
        m_error = m_file.errorString();
    m_stream.setDevice(nullptr);
    m_file.close();
    if (!written)
        return false;
    // QFile::rename refuses a target that is there; this replaces it whole, in one step
    std::error_code error;
    std::filesystem::rename(nativePath(m_file.fileName()), nativePath(m_target), error);
    if (error) {
        m_error = QString::fromStdString(error.message());
        return false;
    }
    return true;
}
