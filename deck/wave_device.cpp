/*
 * Queues OnNotify, merging reports while one waits; the flag clears before the signal, so handlers
 * can report again.
 */
#include "deck/wave_device.h"

#include <QMetaObject>

namespace zoka {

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

}  // namespace zoka
