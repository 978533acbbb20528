#pragma once
// bzip2 compression of test data, as a source publishes its files.

#include <QByteArray>

namespace TestSupport {

QByteArray Bzip2Compress(const QByteArray &data);

} // namespace TestSupport
