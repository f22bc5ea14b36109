/*
 * Fills the current QTest table, so it is to be called from a _data function. Text whose rounded
 * value lies in 1 to 65535 is an interval. Empty or non-numeric text, zero and anything negative
 * is Refused, while a positive number that rounds out of range or has text after it is
 * NotAnInterval.
 */
#pragma once
// Answers to the slideshow's question and how each is taken: one table for the rule that reads
// the answer and for the window that asks.

#include "viewer.h"

#include <QTest>

namespace kalv::test {

// Columns "answer" (QString), "kind" (SlideshowAnswer::Kind) and "interval" (int, 0 unless an
// interval).
inline void add_slideshow_answer_rows()
{
    using Kind = SlideshowAnswer::Kind;
    QTest::addColumn<QString>("answer");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("interval");
    QTest::newRow("default") << "5000" << Kind::Interval << 5000;
    QTest::newRow("blanks around") << "  200 " << Kind::Interval << 200;
    QTest::newRow("smallest") << "1" << Kind::Interval << 1;
    QTest::newRow("largest") << "65535" << Kind::Interval << 65535;
    QTest::newRow("rounds down into range") << "65535.4" << Kind::Interval << 65535;
    // A tie goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4, so rounding halves up would
    // fail this row.
    QTest::newRow("half to even, down") << "2.5" << Kind::Interval << 2;
    QTest::newRow("half to even, up") << "3.5" << Kind::Interval << 4;
    QTest::newRow("half to even at one") << "1.5" << Kind::Interval << 2;
    QTest::newRow("exponent") << "1e3" << Kind::Interval << 1000;
    QTest::newRow("full-width digits") << "５０００" << Kind::Interval << 5000;
    QTest::newRow("empty") << "" << Kind::Refused << 0;
    QTest::newRow("text") << "abc" << Kind::Refused << 0;
    QTest::newRow("zero") << "0" << Kind::Refused << 0;
    QTest::newRow("negative") << "-5" << Kind::Refused << 0;
    QTest::newRow("negative fraction") << "-0.5" << Kind::Refused << 0;
    // The sign outweighs the trailing text: -5ms is Refused, whereas 1000ms is NotAnInterval.
    QTest::newRow("negative, text after") << "-5ms" << Kind::Refused << 0;
    QTest::newRow("huge negative") << "-1e400" << Kind::Refused << 0;
    QTest::newRow("unit after") << "1000ms" << Kind::NotAnInterval << 0;
    QTest::newRow("bare e after") << "1e" << Kind::NotAnInterval << 0;
    QTest::newRow("below one half") << "0.3" << Kind::NotAnInterval << 0;
    // The tie goes to 0, which is out of range, yet the kind differs from that of a typed 0.
    QTest::newRow("one half rounds to 0") << "0.5" << Kind::NotAnInterval << 0;
    QTest::newRow("rounds above range") << "65535.5" << Kind::NotAnInterval << 0;
    QTest::newRow("above range") << "100000" << Kind::NotAnInterval << 0;
    QTest::newRow("too large for a double") << "1e400" << Kind::NotAnInterval << 0;
    QTest::newRow("too small for a double") << "1e-400" << Kind::NotAnInterval << 0;
    QTest::newRow("thousands separator") << "5,000" << Kind::NotAnInterval << 0;
}

} // namespace kalv::test
