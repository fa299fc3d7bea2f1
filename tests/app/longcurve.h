// A measured curve whose fit runs for seconds on any machine, well past the
// progress box's delay, so that a test can see the box and press Cancel: 400,000
// noisy points (a clean curve is fitted in a few steps, in a fraction of
// that time).
#pragma once

#include <QByteArray>

#include <cmath>

inline QByteArray LongNoisyCurve()
{
    QByteArray text = "Voltage (V),Current (A)\n";
    for (int k = 0; k < 400000; ++k) {
        const double v = -0.1 + 0.8 * k / 400000;
        const double noise = 2e-5 * ((k % 1000 * 7919 % 1000) / 500.0 - 1);
        text += QByteArray::number(v, 'g', 17) + ',' +
                QByteArray::number(-0.016 + 1e-12 * (std::exp(v / 0.03) - 1) + noise, 'g', 17) + '\n';
    }
    return text;
}
