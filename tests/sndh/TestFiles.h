// Reading the shared test files.
#pragma once

#include <QCryptographicHash>
#include <QDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::string TestData(const std::string& relative) {
    return std::string(TIV_TESTDATA) + "/" + relative;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

inline std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

inline std::string Sha256(const uint8_t* data, size_t size) {
    return QCryptographicHash::hash(QByteArrayView(data, qsizetype(size)), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// Stores a 68000 long (most significant byte first) into bytes at offset at.
inline void PutBigEndianLong(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    if (bytes.size() < at + 4) return;
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (24 - 8 * i));
}

// The names of the files in a test data folder that end with suffix, sorted. The data is part of
// the checkout: finding none is a failure.
inline std::vector<std::string> TestFilesIn(const std::string& folder, const std::string& suffix) {
    std::vector<std::string> names;
    const QDir dir(QString::fromStdString(TestData(folder)));
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        if (name.endsWith(QString::fromStdString(suffix))) names.push_back(folder + "/" + name.toStdString());
    }
    if (names.empty()) ADD_FAILURE() << "no " << suffix << " files in " << TestData(folder);
    return names;
}
