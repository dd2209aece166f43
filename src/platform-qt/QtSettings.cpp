#include "QtSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QSysInfo>
#include <QVariant>

#include <signal.h>

#include <cerrno>

namespace vantalo {

namespace {

// Kinds QSettings cannot tell apart on disk travel with a marker, so a Decimal or
// a Date reads back as what was written.
constexpr const char* kDecimalPrefix = "@Decimal:";
constexpr const char* kDatePrefix = "@Date:";

QVariant toVariant(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::None: return QVariant();
        case Value::Kind::Bool: return QVariant(*v.boolValue());
        case Value::Kind::Integer: return QVariant(qlonglong(*v.integerValue()));
        case Value::Kind::Double: return QVariant(*v.doubleValue());
        case Value::Kind::Decimal: return QVariant(QString::fromStdString(kDecimalPrefix + v.decimalValue()->text()));
        case Value::Kind::Text: return QVariant(QString::fromStdString(*v.textValue()));
        case Value::Kind::Date:
            return QVariant(QString::fromStdString(kDatePrefix + Value(v.dateValue()->secondsSince1970).description()));
        case Value::Kind::Bytes: {
            const Bytes& b = *v.bytesValue();
            return QVariant(QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())));
        }
        case Value::Kind::List: {
            QVariantList list;
            for (const auto& item : *v.listValue()) list.append(toVariant(item));
            return list;
        }
        case Value::Kind::Dictionary: {
            QVariantMap map;
            for (const auto& [k, item] : *v.dictionaryValue()) map.insert(QString::fromStdString(k), toVariant(item));
            return map;
        }
        case Value::Kind::Object: return QVariant();
    }
    return QVariant();
}

Value fromVariant(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return Value();
    switch (v.typeId()) {
        case QMetaType::Bool: return Value(v.toBool());
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong: return Value(static_cast<long long>(v.toLongLong()));
        case QMetaType::Double: return Value(v.toDouble());
        case QMetaType::QByteArray: {
            QByteArray b = v.toByteArray();
            return Value(Bytes(b.begin(), b.end()));
        }
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            ValueList list;
            for (const auto& item : v.toList()) list.push_back(fromVariant(item));
            return Value(list);
        }
        case QMetaType::QVariantMap: {
            ValueDictionary d;
            const QVariantMap map = v.toMap();
            for (auto it = map.begin(); it != map.end(); ++it) d.emplace(it.key().toStdString(), fromVariant(it.value()));
            return Value(d);
        }
        default: break;
    }
    std::string text = v.toString().toStdString();
    if (text.rfind(kDecimalPrefix, 0) == 0) return Value(Decimal::fromText(text.substr(std::string(kDecimalPrefix).size())));
    if (text.rfind(kDatePrefix, 0) == 0)
        return Value(Date{Value(text.substr(std::string(kDatePrefix).size())).toDouble().value_or(0)});
    // The native format stores booleans and numbers as text.
    if (text == "true") return Value(true);
    if (text == "false") return Value(false);
    return Value(text);
}

// QSettings guards its writes with "<file>.lock". A lock left by a process that was
// killed is only recognised after half a minute, during which every command stalls
// at exit: a lock whose process is gone is removed at once. An empty lock (killed
// between creating and filling it) older than a second is a leftover too, as a
// live writer fills its lock right away.
void removeStaleLock(const QString& settingsFile) {
    const QString path = settingsFile + QStringLiteral(".lock");
    QFileInfo info(path);
    if (!info.exists()) return;
    qint64 pid = 0;
    QString host, application;
    QLockFile lock(path);
    if (lock.getLockInfo(&pid, &host, &application)) {
        bool here = host.isEmpty() || host == QSysInfo::machineHostName();
        if (here && pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH) QFile::remove(path);
        return;
    }
    if (info.lastModified().msecsTo(QDateTime::currentDateTime()) > 1000) QFile::remove(path);
}

}  // namespace

QtSettings::QtSettings() : settings_(std::make_unique<QSettings>("Vantalo", "Vantalo")) {}

QtSettings::QtSettings(const std::string& filePath)
    : settings_(std::make_unique<QSettings>(QString::fromStdString(filePath), QSettings::IniFormat)) {}

// Changes that could not be written by now are given up: the file is left as it was.
QtSettings::~QtSettings() { synchronize(); }

void QtSettings::registerDefaults(const ValueDictionary& defaults) {
    for (const auto& [k, v] : defaults) defaults_[k] = v;
}

std::optional<QVariant> QtSettings::storedValue(const QString& key) const {
    if (auto it = pending_.find(key); it != pending_.end()) return it->second;
    if (settings_->contains(key)) return settings_->value(key);
    return std::nullopt;
}

Value QtSettings::valueForKey(std::string_view key) const {
    QString k = QString::fromUtf8(key.data(), qsizetype(key.size()));
    if (auto variant = storedValue(k)) {
        Value stored = fromVariant(*variant);
        // Text written for a boolean or number default reads back as that kind.
        auto d = defaults_.find(key);
        if (d != defaults_.end() && stored.textValue()) {
            if (d->second.boolValue()) {
                if (auto b = stored.toBool()) return Value(*b);
            } else if (d->second.integerValue()) {
                if (auto i = stored.toInteger()) return Value(static_cast<long long>(*i));
            } else if (d->second.doubleValue()) {
                if (auto x = stored.toDouble()) return Value(*x);
            }
        }
        return stored;
    }
    auto it = defaults_.find(key);
    return it == defaults_.end() ? Value() : it->second;
}

void QtSettings::setValueForKey(std::string_view key, const Value& value) {
    QString k = QString::fromUtf8(key.data(), qsizetype(key.size()));
    QVariant v = toVariant(value);
    // The same value again changes nothing, and must not make the next sync rewrite
    // the file: a command that changes no setting writes none.
    if (auto stored = storedValue(k); stored && fromVariant(*stored) == fromVariant(v)) return;
    pending_[k] = v;
    flushPending(0);
}

void QtSettings::removeValueForKey(std::string_view key) {
    QString k = QString::fromUtf8(key.data(), qsizetype(key.size()));
    if (!storedValue(k)) return;
    pending_[k] = std::nullopt;
    flushPending(0);
}

bool QtSettings::flushPending(int waitMilliseconds) {
    if (pending_.empty()) return true;
    // QSettings waits for its lock without end, and a lock path it can never take
    // (a folder, a lock another program keeps) would hang every command, at exit
    // too. So changes are handed over only once the lock could be had.
    const QString lockPath = settings_->fileName() + QStringLiteral(".lock");
    // The first write makes the folder, as QSettings would.
    QDir().mkpath(QFileInfo(settings_->fileName()).absolutePath());
    QFileInfo lockInfo(lockPath);
    if (lockInfo.exists() && !lockInfo.isFile()) {
        problem_ = "the settings lock " + lockPath.toStdString() + " is not a file; remove it and try again";
        return false;
    }
    QLockFile probe(lockPath);
    if (!probe.tryLock(waitMilliseconds)) {
        problem_ = probe.error() == QLockFile::LockFailedError
                       ? "the settings are locked by another program (" + lockPath.toStdString() + ")"
                       : "the settings lock " + lockPath.toStdString() + " cannot be made";
        return false;
    }
    probe.unlock();
    for (const auto& [key, value] : pending_) {
        if (value)
            settings_->setValue(key, *value);
        else
            settings_->remove(key);
    }
    pending_.clear();
    return true;
}

bool QtSettings::synchronize() {
    problem_.clear();
    removeStaleLock(settings_->fileName());
    if (!flushPending(kLockWaitMilliseconds)) return false;
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}

}  // namespace vantalo
