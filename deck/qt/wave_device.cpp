#include "deck/qt/wave_device.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>

namespace zoka {

WaveDevice::~WaveDevice() {
    // A waiting report must not be delivered to what is left of the device
    // while its base part goes.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
}

void WaveDevice::Report() {
    if (!Notify || reportWaiting_) return;
    reportWaiting_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            reportWaiting_ = false;
            Q_EMIT OnNotify();
        },
        Qt::QueuedConnection);
}

std::string WaveDeviceTransport::FileName() const { return QFile::encodeName(Device->FileName).toStdString(); }

}  // namespace zoka
