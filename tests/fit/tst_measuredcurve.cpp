// Reading measured curves: one table of files as people have them (each
// delimiter, encoding, line end, header form, unit, sign convention and
// order, the program's own saved runs) with what the reader must find, and
// one table of bad files, each with its kind of error, line and column; then
// the exact message texts and the limits.

#include <QtTest>

#include <cstdlib>
#include <string>
#include <vector>

#include "decimalparse.h"
#include "exact.h"
#include "measuredcurve.h"

using namespace cellsim::fit;
using Kind = EMeasuredCurveError::Kind;

// Feeds byte strings to ReadMeasuredCurve and checks either the curve with its reading or the
// EMeasuredCurveError thrown. Most files are assembled from a few shared lists of number texts by
// Rows, Table, Quoted and Utf16, and Curve computes many of the expected doubles from the same
// lists. Options turns a short text into ReadOptions, while Describe and Summary turn a Reading
// back into one line, so a whole reading is one string comparison. Each method ending in _data
// fills a table, and its partner then runs once per row. The last tests compare ReadEveryBlock
// with reading the blocks one at a time.
Q_DECLARE_METATYPE(Kind)

namespace {

// The curve every good file holds: a cell of 30 mA, load convention, past
// open circuit. Texts in volts and amperes; the other units are written
// from these.
const std::vector<const char*> VoltageTexts = {"-0.1", "0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6"};
// VoltageTexts times 1000, item by item. Both these integers and 1000 are exact doubles, so -100 /
// 1e3 rounds to the same double as the text -0.1, and a file in millivolts can be checked against
// a curve made from volts.
const std::vector<const char*> MilliVoltTexts = {"-100", "0", "100", "200", "300", "400", "500", "600"};
// Negative from 0 V up to 0.5 V and positive at 0.6 V: the curve crosses open circuit between the
// last two points, and the negative current at 0 V is what marks the load convention.
const std::vector<const char*> CurrentTexts = {"-0.0300", "-0.0300", "-0.0299", "-0.0297",
                                               "-0.0290", "-0.0260", "-0.0150", "0.0100"};
// CurrentTexts in milliamperes, item by item; changing one list means changing the other.
const std::vector<const char*> MilliAmpTexts = {"-30.0", "-30.0", "-29.9", "-29.7", "-29.0", "-26.0", "-15.0", "10.0"};

// strtod uses the decimal mark of the C locale, which is the point unless the program sets
// another, so the expected numbers must be written with points even where the file under test has
// commas.
double C(const char* text) { return std::strtod(text, nullptr); }

// One curve in volts and amperes, in file order; currents[k] belongs to voltages[k].
struct Expected {
    QList<double> voltages;
    QList<double> currents;
};

// What the reader must give for the texts: the number of the text, divided
// by the unit's power of ten (a density first times the area), in load
// convention.
Expected Curve(const std::vector<const char*>& v, double voltageDivisor, const std::vector<const char*>& i,
               double currentDivisor, double area = 0)
{
    Expected e;
    for (const char* t : v)
        e.voltages.push_back(C(t) / voltageDivisor);
    // An area of 0 means the texts are currents, not densities. The order of the operations counts
    // because results are compared exactly: -30.0 * 0.5 / 1e3 multiplies first, and dividing first
    // could round to another double.
    for (const char* t : i)
        e.currents.push_back(area != 0 ? C(t) * area / currentDivisor : C(t) / currentDivisor);
    return e;
}

// Rows of the curve: voltage and current texts joined by the delimiter,
// the decimal point replaced by the mark, the current's sign flipped for
// the generator convention; an index column first when asked.
QByteArray Rows(const std::vector<const char*>& v, const std::vector<const char*>& i, const QByteArray& delimiter = ",",
                const QByteArray& eol = "\n", char mark = '.', bool generator = false, bool indexFirst = false)
{
    // The currents are indexed by the voltages' count, so i must be at least as long as v.
    QByteArray out;
    for (std::size_t k = 0; k < v.size(); ++k) {
        QByteArray current = i[k];
        // The sign is changed in the text, so no digits are reformatted: "-0.0300" becomes
        // "0.0300" and "0.0100" becomes "-0.0100".
        if (generator)
            current = current.startsWith('-') ? current.mid(1) : "-" + current;
        QByteArray row = QByteArray(v[k]) + delimiter + current;
        if (indexFirst)
            row = QByteArray::number(static_cast<int>(k + 1)) + delimiter + row;
        // Done on the finished row, so it reaches both numbers at once; a delimiter holding a
        // point would be changed too. With the mark ',' and the delimiter ';' the third row is
        // "0,1;-0,0299".
        if (mark != '.')
            row.replace('.', mark);
        out += row + eol;
    }
    return out;
}

// Every cell in double quotes, as some spreadsheets write them.
QByteArray Quoted(const QByteArray& rows)
{
    QByteArray out;
    for (const QByteArray& line : rows.split('\n'))
        if (!line.isEmpty())
            out += '"' + QByteArray(line).replace(",", "\",\"") + "\"\n";
    return out;
}

// A byte string with its NUL bytes.
#define BYTES(s) QByteArray(s, sizeof(s) - 1)

QByteArray Utf16(const QByteArray& utf8, bool bigEndian)
{
    const QString text = QString::fromUtf8(utf8);
    // The byte order mark comes first, most significant byte first for big endian.
    QByteArray out = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (const QChar c : text) {
        const ushort u = c.unicode();
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        // The constructor with a length is needed because one of the two bytes is 0 for ASCII
        // text: 'V' is 0x56 0x00 in little endian, and a C string would stop at the zero.
        out += bigEndian ? QByteArray{&hi, 1} + QByteArray{&lo, 1} : QByteArray{&lo, 1} + QByteArray{&hi, 1};
    }
    return out;
}

// Options as text: "columns=2,3 vunit=mV iunit=mA convention=generator
// delimiter=; comma=1 area=2".
ReadOptions Options(const QString& text)
{
    ReadOptions o;
    // Items are split at blanks, so no value can contain one. A key that matches no branch changes
    // nothing, so a misspelt key leaves the default in force and the row tests something else than
    // it says.
    for (const QString& item : text.split(' ', Qt::SkipEmptyParts)) {
        const QString key = item.section('=', 0, 0), value = item.section('=', 1);
        if (key == "columns") {
            o.VoltageColumn = value.section(',', 0, 0).toInt();
            o.CurrentColumn = value.section(',', 1, 1).toInt();
        } else if (key == "vunit") {
            o.VoltageUnit = value.toStdString();
        } else if (key == "iunit") {
            o.CurrentUnit = value.toStdString();
        } else if (key == "convention") {
            o.Convention = value == "generator" ? SignConvention::Generator : SignConvention::Load;
        } else if (key == "delimiter") {
            // Tab and blank go by name, since a blank would end the item. Other values give their
            // first character, so "delimiter=;" works as written, and the value must not be empty.
            o.Delimiter = value == "tab" ? '\t' : value == "blank" ? ' ' : value.at(0).toLatin1();
        } else if (key == "comma") {
            o.DecimalComma = value == "1";
        } else if (key == "area") {
            o.Area = value.toDouble();
        } else if (key == "block") {
            o.Block = value.toInt();
        } else if (key == "sigma") {
            o.SigmaColumn = value.toInt();
        } else if (key == "vmin") {
            o.MinimumVoltage = value.toDouble();
        } else if (key == "vmax") {
            o.MaximumVoltage = value.toDouble();
        }
    }
    return o;
}

QString Describe(const Reading& r)
{
    QStringList assumed;
    for (const std::string& a : r.Assumed)
        assumed << QString::fromStdString(a);
    // Tab and blank are spelled out with the same words that Options takes, so they stay visible
    // in a failed comparison.
    const QString delimiter = r.Delimiter == '\t' ? "tab" : r.Delimiter == ' ' ? "blank" : QString(QChar(r.Delimiter));
    // Every table row of read_data repeats this layout to the letter, so a change here means
    // changing each expected text there.
    return QStringLiteral("delimiter=%1 comma=%2 columns=%3,%4 units=%5,%6 %7 block=%8 assumed=%9 lines=%10-%11")
        .arg(delimiter)
        .arg(r.DecimalComma ? 1 : 0)
        .arg(r.VoltageColumn)
        .arg(r.CurrentColumn)
        .arg(QString::fromStdString(r.VoltageUnit), QString::fromStdString(r.CurrentUnit),
             r.Convention == SignConvention::Load ? "load" : "generator", QString::fromStdString(r.Block),
             assumed.join(','))
        .arg(r.FirstDataLine)
        .arg(r.LastDataLine);
}

// Volts and amperes already, hence the divisors of 1; the common answer for files that differ in
// form and not in content.
const Expected Plain = Curve(VoltageTexts, 1, CurrentTexts, 1);
// Not taken from Plain: the double of "-29.9" divided by 1e3 may differ in its last bit from the
// double of "-0.0299", and the comparison is exact.
const Expected MilliAmps = Curve(VoltageTexts, 1, MilliAmpTexts, 1e3);

} // namespace

// Qt Test calls a slot's _data partner first and then the slot once per table row. limits,
// headerLines, sigmaColumn and voltageWindow have no table and build their input themselves.
class TestMeasuredCurve : public QObject {
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void bad_data();
    void bad();
    void messages_data();
    void messages();
    void limits();
    void headerLines();
    void layouts_data();
    void layouts();
    void refused_data();
    void refused();
    void units_data();
    void units();
    void sigmaColumn();
    void voltageWindow();
    void everyBlock_data();
    void everyBlock();
};

void TestMeasuredCurve::read_data()
{
    // The order of the columns is the order in which the row lambda streams its values, and read()
    // fetches them by these names and types.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QList<double>>("voltages");
    QTest::addColumn<QList<double>>("currents");

    // The options and the expected reading are both texts, and stand next to each other: options
    // first, often empty, then what Describe must return.
    const auto row = [](const char* tag, const QByteArray& bytes, const QString& options, const QString& reading,
                        const Expected& e) {
        QTest::newRow(tag) << bytes << options << reading << e.voltages << e.currents;
    };
    const auto& v = VoltageTexts;
    const auto& i = CurrentTexts;

    // Delimiters, decimal comma, line ends.
    row("comma, LF, names and units", "Voltage (V),Current (A)\n" + Rows(v, i), "",
        "delimiter=, comma=0 columns=1,2 units=V,A load block= assumed= lines=2-9", Plain);
    // The blank after each comma belongs to no cell; the comma alone is the delimiter reported.
    row("comma and blank", "V [V], I [A]\n" + Rows(v, i, ", "), "",
        "delimiter=, comma=0 columns=1,2 units=V,A load block= assumed= lines=2-9", Plain);
    row("semicolon, decimal comma, CRLF", "U [V];I [A]\r\n" + Rows(v, i, ";", "\r\n", ','), "",
        "delimiter=; comma=1 columns=1,2 units=V,A load block= assumed= lines=2-9", Plain);
    // With no header there is no unit, so -30.0 is expected to be read as amperes, not
    // milliamperes, and both units are listed as assumed. The divisor for the currents is 1 for
    // that reason.
    row("semicolon, decimal comma, no header", Rows(v, MilliAmpTexts, ";", "\n", ','), "",
        "delimiter=; comma=1 columns=1,2 units=V,A load block= assumed=voltage-unit,current-unit lines=1-8",
        Curve(v, 1, MilliAmpTexts, 1));
    row("semicolon, decimal point", "U [V];I [A]\n" + Rows(v, i, ";"), "",
        "delimiter=; comma=0 columns=1,2 units=V,A load block= assumed= lines=2-9", Plain);
    row("tab, no units", "Bias\tCurrent\n" + Rows(v, i, "\t"), "",
        "delimiter=tab comma=0 columns=1,2 units=V,A load block= assumed=voltage-unit,current-unit lines=2-9", Plain);
    row("tab, decimal comma", "Spannung\tStrom\n" + Rows(v, i, "\t", "\n", ','), "",
        "delimiter=tab comma=1 columns=1,2 units=V,A load block= assumed=voltage-unit,current-unit lines=2-9", Plain);
    // The blanks before V must not make an empty first column, and a lone CR must end a line.
    row("blanks, CR", "   V        I\r" + Rows(v, i, "     ", "\r"), "",
        "delimiter=blank comma=0 columns=1,2 units=V,A load block= assumed=voltage-unit,current-unit lines=2-9", Plain);
    // Single blanks separate a name from its unit while blanks also separate the columns, so the
    // header has four words over two columns of numbers.
    row("blanks between names and units", "Voltage (V)   Current (mA)\n" + Rows(v, MilliAmpTexts, "   "), "",
        "delimiter=blank comma=0 columns=1,2 units=V,mA load block= assumed= lines=2-9", MilliAmps);
    row("blanks, decimal comma", Rows(v, i, "  ", "\n", ','), "",
        "delimiter=blank comma=1 columns=1,2 units=V,A load block= assumed=voltage-unit,current-unit lines=1-8", Plain);
    row("no header", Rows(v, i), "",
        "delimiter=, comma=0 columns=1,2 units=V,A load block= assumed=voltage-unit,current-unit lines=1-8", Plain);
    row("quoted cells", Quoted("Voltage [V],Current [A]\n" + Rows(v, i)), "",
        "delimiter=, comma=0 columns=1,2 units=V,A load block= assumed= lines=2-9", Plain);
    // The delimiter and the decimal comma come from the options here, while the units still have
    // to be assumed.
    row("options: delimiter and decimal comma", Rows(v, i, ";", "\n", ','), "delimiter=; comma=1",
        "delimiter=; comma=1 columns=1,2 units=V,A load block= assumed=voltage-unit,current-unit lines=1-8", Plain);

    // Encodings.
    row("UTF-8 BOM", "\xEF\xBB\xBFVoltage (V),Current (A)\n" + Rows(v, i), "",
        "delimiter=, comma=0 columns=1,2 units=V,A load block= assumed= lines=2-9", Plain);
    // Utf16 encodes the whole file, digits and line ends included, so every ASCII character
    // carries a zero byte; after a byte order mark that must not make the file binary.
    row("UTF-16 LE", Utf16("電圧 (V)\t電流 (mA)\r\n" + Rows(v, MilliAmpTexts, "\t", "\r\n"), false), "",
        "delimiter=tab comma=0 columns=1,2 units=V,mA load block= assumed= lines=2-9", MilliAmps);
    // The micro sign is reported as a plain u, and -0.0300 is taken as microamperes, hence the
    // divisor 1e6.
    row("UTF-16 BE", Utf16("Voltage [V];Current [µA]\n" + Rows(v, i, ";", "\n", ','), true), "",
        "delimiter=; comma=1 columns=1,2 units=V,uA load block= assumed= lines=2-9",
        Curve(v, 1, CurrentTexts, 1e6));
    row("Shift_JIS names", "\x93\x64\x88\xB3(V),\x93\x64\x97\xAC(mA)\r\n" + Rows(v, MilliAmpTexts, ",", "\r\n"), "",
        "delimiter=, comma=0 columns=1,2 units=V,mA load block= assumed= lines=2-9", MilliAmps);
    // The current stands first in the file, so the reading must name column 2 for the voltage and
    // column 1 for the current, while the curve is the same as in the row before.
    row("Shift_JIS full-width brackets", "\x93\x64\x97\xAC\x81\x69mA\x81\x6A,\x93\x64\x88\xB3\x81\x6DV\x81\x6E\n" +
                                             Rows(MilliAmpTexts, v), "",
        "delimiter=, comma=0 columns=2,1 units=V,mA load block= assumed= lines=2-9", MilliAmps);
    row("Shift_JIS metadata passed over", "\x8E\x8E\x97\xBF: \x83\x5A\x83\x8B\n" + Rows(v, i), "",
        "delimiter=, comma=0 columns=1,2 units=V,A load block= assumed=voltage-unit,current-unit lines=2-9", Plain);
    // The literal is split after \xB5 because a hexadecimal escape takes in every hex digit that
    // follows, and the A would become part of it.
    row("Latin-1 micro", "Spannung [V];Strom [\xB5" "A]\n" + Rows(v, i, ";", "\n", ','), "",
        "delimiter=; comma=1 columns=1,2 units=V,uA load block= assumed= lines=2-9", Curve(v, 1, i, 1e6));
    // 1 A/m2 is 1e-4 A/cm2, hence the divisor 1e4. The options name no area, and the expected
    // currents use 0.5: -0.0300 becomes -0.0300 * 0.5 / 1e4 = -1.5e-6 A.
    row("Latin-1 square metre", "V (V)\tJ (A/m\xB2)\n" + Rows(v, i, "\t"), "",
        "delimiter=tab comma=0 columns=1,2 units=V,A/m2 load block= assumed= lines=2-9", Curve(v, 1, i, 1e4, 0.5));

    // Units, names and columns.
    row("mV and mA", "Voltage [mV],Current [mA]\n" + Rows(MilliVoltTexts, MilliAmpTexts), "",
        "delimiter=, comma=0 columns=1,2 units=mV,mA load block= assumed= lines=2-9", MilliAmps);
    row("units after a blank", "Voltage mV,Current mA\n" + Rows(MilliVoltTexts, MilliAmpTexts), "",
        "delimiter=, comma=0 columns=1,2 units=mV,mA load block= assumed= lines=2-9", MilliAmps);
    row("row of units", "Voltage,Current\nV,mA\n" + Rows(v, MilliAmpTexts), "",
        "delimiter=, comma=0 columns=1,2 units=V,mA load block= assumed= lines=3-10", MilliAmps);
    // The same digits as in Plain under another unit: the numbers are expected to follow the
    // header, however small they become; -0.0300 uA is -3e-8 A.
    row("uA and nA", "V (V),I (uA)\n" + Rows(v, i), "",
        "delimiter=, comma=0 columns=1,2 units=V,uA load block= assumed= lines=2-9", Curve(v, 1, i, 1e6));
    row("nA", "V (V),I (nA)\n" + Rows(v, i), "",
        "delimiter=, comma=0 columns=1,2 units=V,nA load block= assumed= lines=2-9", Curve(v, 1, i, 1e9));
    // A density is multiplied by the area, 0.5 without an option: -30.0 mA/cm2 becomes -0.015 A.
    row("mA/cm² density", "Voltage (V),J (mA/cm²)\n" + Rows(v, MilliAmpTexts), "",
        "delimiter=, comma=0 columns=1,2 units=V,mA/cm2 load block= assumed= lines=2-9",
        Curve(v, 1, MilliAmpTexts, 1e3, 0.5));
    // The area option replaces that 0.5, so -0.0300 A/cm2 becomes -0.06 A. The current's unit is
    // written and the voltage's is not, so one unit is listed as assumed.
    row("Jsc-style name, area option", "V,Jsc [A/cm2]\n" + Rows(v, i), "area=2",
        "delimiter=, comma=0 columns=1,2 units=V,A/cm2 load block= assumed=voltage-unit lines=2-9",
        Curve(v, 1, i, 1, 2));
    // The name J alone must be enough to treat the column as a density; A/cm2 is then an assumed
    // unit, and the area of 0.5 applies.
    row("density without a unit", "V,J\n" + Rows(v, i), "",
        "delimiter=, comma=0 columns=1,2 units=V,A/cm2 load block= assumed=voltage-unit,current-unit lines=2-9",
        Curve(v, 1, i, 1, 0.5));
    row("names pick swapped columns", "Current [mA],Voltage [mV]\n" + Rows(MilliAmpTexts, MilliVoltTexts), "",
        "delimiter=, comma=0 columns=2,1 units=mV,mA load block= assumed= lines=2-9", MilliAmps);
    // Compare the next row, the same numbers without names: here the header moves the choice to
    // columns 2 and 3.
    row("index column named", "Index,U (V),I (A)\n" + Rows(v, i, ",", "\n", '.', false, true), "",
        "delimiter=, comma=0 columns=2,3 units=V,A load block= assumed= lines=2-9", Plain);
    // Nothing tells the index from a voltage, so the first two columns are taken: the numbers 1 to
    // 8 become the voltages and the real voltages become the currents. The reading has to admit it
    // with "columns" in the assumed list.
    row("three columns, no names", Rows(v, i, ",", "\n", '.', false, true), "",
        "delimiter=, comma=0 columns=1,2 units=V,A load block= assumed=columns,voltage-unit,current-unit lines=1-8",
        Curve({"1", "2", "3", "4", "5", "6", "7", "8"}, 1, v, 1));
    {
        // Currents that rise by decades and have no negative value, as a cell gives without light;
        // they differ from CurrentTexts in every row, so a wrong choice of column shows.
        const std::vector<const char*> dark = {"0", "1e-9", "3e-8", "1e-6", "3e-5", "1e-3", "3e-2", "0.5"};
        QByteArray sideBySide = "V\tI_dark\tI_light\n";
        for (std::size_t k = 0; k < v.size(); ++k)
            sideBySide += QByteArray(v[k]) + "\t" + dark[k] + "\t" + i[k] + "\n";
        // Two columns are named as currents. The first is taken and "columns" is reported; in the
        // next row the option settles the choice and that entry goes.
        row("dark and light currents named", sideBySide, "",
            "delimiter=tab comma=0 columns=1,2 units=V,A load block= assumed=columns,voltage-unit,current-unit lines=2-9",
            Curve(v, 1, dark, 1));
        row("dark and light, light chosen", sideBySide, "columns=1,3",
            "delimiter=tab comma=0 columns=1,3 units=V,A load block= assumed=voltage-unit,current-unit lines=2-9", Plain);
    }
    // Puts a clock time before and a flag after each pair of numbers. A single digit is appended
    // for the seconds, so the form holds for up to ten rows.
    const auto timed = [&](const QByteArray& header) {
        QByteArray t = header;
        for (std::size_t k = 0; k < v.size(); ++k)
            t += "12:00:0" + QByteArray::number(static_cast<int>(k)) + "," + v[k] + "," + i[k] + ",OK\n";
        return t;
    };
    row("a column of times and one of flags", timed("Time,Voltage (V),Current (A),Status\n"), "",
        "delimiter=, comma=0 columns=2,3 units=V,A load block= assumed= lines=2-9", Plain);
    // Without names, the contents have to rule out the columns of times and of flags. Two columns
    // of numbers remain, so "columns" is not among the assumptions.
    row("times and flags, no header", timed(""), "",
        "delimiter=, comma=0 columns=2,3 units=V,A load block= assumed=voltage-unit,current-unit lines=1-8", Plain);
    row("columns option", Rows(v, i, ",", "\n", '.', false, true), "columns=2,3",
        "delimiter=, comma=0 columns=2,3 units=V,A load block= assumed=voltage-unit,current-unit lines=1-8", Plain);
    // Each row gets the cells 1 and 2 appended. A row such as -100,30,1,2 could also be two
    // numbers with decimal commas, -100.30 and 1.2, so the delimiter is given. The currents are
    // positive at 0 V, which means generator convention, and the expected ones have the opposite
    // signs.
    row("integers between commas, delimiter named", Rows(MilliVoltTexts, {"30", "30", "29", "29", "29", "26", "15", "-10"}).replace("\n", ",1,2\n"),
        "delimiter=, vunit=mV", "delimiter=, comma=0 columns=1,2 units=mV,A generator block= assumed=current-unit lines=1-8",
        Curve(MilliVoltTexts, 1e3, {"-30", "-30", "-29", "-29", "-29", "-26", "-15", "10"}, 1));
    // The header says V and A but the numbers are in mV and mA: the options win over the header,
    // and a unit given by option is no assumption.
    row("unit options", "Voltage (V),Current (A)\n" + Rows(MilliVoltTexts, MilliAmpTexts), "vunit=mV iunit=mA",
        "delimiter=, comma=0 columns=1,2 units=mV,mA load block= assumed= lines=2-9", MilliAmps);

    // Lines that are not data.
    row("metadata, comments and trailer",
        "Sample: A12\nDate: 2026-12-15\nArea: 0.5\n\n# measured at 25 C\n% instrument 2400\n; operator\n"
        "Voltage (V),Current (A)\n" + Rows(v, i) + "\nEnd of data\nPoints: 8\n", "",
        "delimiter=, comma=0 columns=1,2 units=V,A load block= assumed= lines=9-16", Plain);
    // The inserted comment line takes a number but gives no point: eight points now span nine
    // lines, 2 to 10.
    row("comment inside the data", "V (V),I (A)\n" + Rows(v, i).replace("0.2,", "# pause\n0.2,"), "",
        "delimiter=, comma=0 columns=1,2 units=V,A load block= assumed= lines=2-10", Plain);
    row("longest block wins", "1,2,3\n4,5,6\n\n" + Rows(v, i) + "\n7,8\n", "",
        "delimiter=, comma=0 columns=1,2 units=V,A load block= assumed=voltage-unit,current-unit lines=4-11", Plain);

    // Sign convention and order.
    row("generator convention", "V (V),I (A)\n" + Rows(v, i, ",", "\n", '.', true), "",
        "delimiter=, comma=0 columns=1,2 units=V,A generator block= assumed= lines=2-9", Plain);
    // The same bytes as in the row before, where the sign of the current at 0 V had to tell; the
    // option must lead to the same reading.
    row("convention option", "V (V),I (A)\n" + Rows(v, i, ",", "\n", '.', true), "convention=generator",
        "delimiter=, comma=0 columns=1,2 units=V,A generator block= assumed= lines=2-9", Plain);
    // No current is negative, so the sign near 0 V gives no hint, and the convention has to come
    // from the current growing with the voltage.
    const std::vector<const char*> dark = {"0.0", "1e-9", "3e-8", "1e-6", "3e-5", "1e-3", "3e-2", "0.5"};
    row("dark curve: the rise tells", "V (V),I (A)\n" + Rows(v, dark), "",
        "delimiter=, comma=0 columns=1,2 units=V,A load block= assumed= lines=2-9", Curve(v, 1, dark, 1));
    // The voltages stay away from 0 V and the current does not change, so neither the sign at 0 V
    // nor a rise can be used. Load is then taken and "convention" listed. Six rows are the fewest
    // that are accepted.
    const std::vector<const char*> far = {"0.50", "0.51", "0.52", "0.53", "0.54", "0.55"};
    const std::vector<const char*> flat = {"0.01", "0.01", "0.01", "0.01", "0.01", "0.01"};
    row("nothing tells the convention", "V (V),I (A)\n" + Rows(far, flat), "",
        "delimiter=, comma=0 columns=1,2 units=V,A load block= assumed=convention lines=2-7", Curve(far, 1, flat, 1));
    // The expected curve keeps the file's order, falling from 0.6 V to -0.1 V: the reader must not
    // sort the points.
    const std::vector<const char*> down = {"0.6", "0.5", "0.4", "0.3", "0.2", "0.1", "0", "-0.1"};
    const std::vector<const char*> downI = {"0.0100", "-0.0150", "-0.0260", "-0.0290", "-0.0297", "-0.0299", "-0.0300", "-0.0300"};
    row("descending", "V (V),I (A)\n" + Rows(down, downI), "",
        "delimiter=, comma=0 columns=1,2 units=V,A load block= assumed= lines=2-9", Curve(down, 1, downI, 1));
    std::vector<const char*> both = v, bothI = i;
    both.insert(both.end(), down.begin(), down.end());
    bothI.insert(bothI.end(), downI.begin(), downI.end());
    // A voltage that turns: two sweeps, the first of equal length read, the
    // other on request.
    row("forward and backward sweep", "V (V),I (A)\n" + Rows(both, bothI), "",
        "delimiter=, comma=0 columns=1,2 units=V,A load block= assumed=block lines=2-9", Plain);
    // A block asked for by number is a choice, not a guess, so the assumed list is empty.
    row("forward and backward sweep, the second", "V (V),I (A)\n" + Rows(both, bothI), "block=2",
        "delimiter=, comma=0 columns=1,2 units=V,A load block= assumed= lines=10-17", Curve(down, 1, downI, 1));

    // The program's own saved runs: the first run, or the measured block.
    const QByteArray run1 = "# run 1\n# Jph: 30\n# no figures: the run ended before its last point\nvoltage_V,current_A\n" + Rows(v, i);
    // Holds its rows twice, 16 in all, to be longer than the first run: if length decided among
    // saved runs, this one would be read.
    const QByteArray run2 = "# run 2\n# Jph: 60\nvoltage_V,current_A\n" + Rows(v, MilliAmpTexts) + Rows(v, MilliAmpTexts);
    row("saved runs", run1 + "\n" + run2, "",
        "delimiter=, comma=0 columns=1,2 units=V,A load block=run 1 assumed= lines=5-12", Plain);
    row("saved runs and a measured block",
        run1 + "\n" + run2 + "\n# measured curve: cell.csv\nvoltage_V,current_A\n" + Rows(down, downI), "",
        "delimiter=, comma=0 columns=1,2 units=V,A load block=measured assumed= lines=36-43", Curve(down, 1, downI, 1));
    row("measured block right after a run's rows",
        run2 + "# measured curve: cell.csv\nvoltage_V,current_A\n" + Rows(down, downI) + "\n" + run1, "",
        "delimiter=, comma=0 columns=1,2 units=V,A load block=measured assumed= lines=22-29", Curve(down, 1, downI, 1));
}

void TestMeasuredCurve::read()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, options);
    QFETCH(QString, reading);
    QFETCH(QList<double>, voltages);
    QFETCH(QList<double>, currents);
    // Declared before the try block so that the checks below can use it. An error ends the test
    // with its English text, which says more than an uncaught exception.
    MeasuredCurve curve;
    try {
        curve = ReadMeasuredCurve(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                  "data.csv", Options(options));
    } catch (const EMeasuredCurveError& e) {
        QFAIL(e.Text(Language::English).c_str());
    }
    QCOMPARE(curve.Name, std::string("data.csv"));
    // The reading is compared before the numbers: a wrong column or unit then fails with a
    // readable line and not with some odd value.
    QCOMPARE(Describe(curve.Reading), reading);
    // Both sizes have to match before the loop, which indexes the curve by the expected length.
    QCOMPARE(curve.Voltages.size(), static_cast<std::size_t>(voltages.size()));
    QCOMPARE(curve.Currents.size(), static_cast<std::size_t>(currents.size()));
    for (qsizetype k = 0; k < voltages.size(); ++k) {
        QCOMPARE_EXACT(curve.Voltages[static_cast<std::size_t>(k)], voltages[k]);
        QCOMPARE_EXACT(curve.Currents[static_cast<std::size_t>(k)], currents[k]);
    }
}

void TestMeasuredCurve::bad_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("options");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("detail");

    const auto& v = VoltageTexts;
    const auto& i = CurrentTexts;
    const QByteArray good = "V (V),I (A)\n" + Rows(v, i);
    // The options come last with a default because few rows need them, but they are streamed
    // second, where the column stands. Line, column and detail default to 0 and empty, the values
    // expected of an error about the whole file.
    const auto row = [](const char* tag, const QByteArray& bytes, Kind kind, int line = 0, int column = 0,
                        const QString& detail = {}, const QString& options = {}) {
        QTest::newRow(tag) << bytes << options << kind << line << column << detail;
    };
    row("no bytes", "", Kind::Empty);
    // Blank lines alone make a file empty; a file with text but no numbers is a different kind,
    // NoNumericRows.
    row("blank lines only", " \r\n\t\n\n", Kind::Empty);
    row("UTF-8 mark only", "\xEF\xBB\xBF", Kind::Empty);
    // BYTES takes the length from the array, so the bytes after the first NUL reach the reader;
    // from a plain literal the file would end there.
    row("NUL bytes", BYTES("V,I\n0,1\0\0\0\x01\n"), Kind::Binary);
    row("image", BYTES("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10"), Kind::Binary);
    // An octal escape takes at most three digits, so \0001 is a NUL followed by the character 1.
    // Without the mark the zero bytes make the file binary, while the UTF-16 files of read_data
    // have the mark and are read.
    row("UTF-16 without its mark", BYTES("0\0,\0001\0\n\0"), Kind::Binary);
    row("text only", "Voltage,Current\nnone measured\n", Kind::NoNumericRows);
    // The numbers behind # and % look like good rows, but must not be taken as data.
    row("comments only", "# 0.1,0.2\n% 0.3,0.4\n", Kind::NoNumericRows);
    row("single column", "V\n0.1\n0.2\n0.3\n0.4\n0.5\n0.6\n", Kind::SingleColumn);
    // One point short of the least number of six; the detail carries the count that the message
    // prints.
    row("five points", "V (V),I (A)\n" + Rows({"0", "0.1", "0.2", "0.3", "0.4"}, {"-1", "-1", "-1", "-1", "0"}),
        Kind::TooFewPoints, 0, 0, "5");
    row("text in the data", QByteArray(good).replace("-0.0290", "abc"), Kind::NotANumber, 6, 2, "abc");
    // The letter O replaces the digit 0; the error must name the first column, not the good number
    // beside it.
    row("text in the first column", QByteArray(good).replace("0.4,", "O.4,"), Kind::NotANumber, 7, 1, "O.4");
    // An empty cell is reported like a text, with an empty detail.
    row("missing cell", QByteArray(good).replace("-0.0290", ""), Kind::NotANumber, 6, 2, "");
    {
        QByteArray timed, overload;
        for (std::size_t k = 0; k < v.size(); ++k) {
            const QByteArray time = "12:00:0" + QByteArray::number(static_cast<int>(k)) + "," + v[k] + ",";
            timed += time + i[k] + "\n";
            overload += time + (k == 4 ? "overload" : i[k]) + "\n";
        }
        row("text in the data beside times", overload, Kind::NotANumber, 5, 3, "overload");
        // Column 1 exists but holds times, so asking for it is a bad column; the detail is the
        // number of columns.
        row("a column of times chosen", timed, Kind::BadColumn, 0, 1, "3", "columns=1,3");
    }
    // Both marks end up as commas: 0.1 and -0.0299 are written 0,1,-0,0299, and nothing in the row
    // tells which comma is a decimal mark.
    row("decimal comma with a comma delimiter", Rows(v, i, ";", "\n", ',').replace(';', ','),
        Kind::AmbiguousDecimalComma);
    // Here the minus signs are gone too, so each row is a plain list of integers such as 0,1,29,9,
    // which is a valid table of another width.
    row("pairs of integers between commas", Rows(v, MilliAmpTexts, ";", "\n", ',').replace(';', ',').replace("-", ""),
        Kind::AmbiguousDecimalComma);
    // The file is good by itself; the option contradicts its delimiter and has to be refused, not
    // ignored.
    row("decimal comma asked, comma delimiter", good, Kind::AmbiguousDecimalComma, 0, 0, {}, "comma=1");
    row("decimal comma and comma delimiter asked", good, Kind::AmbiguousDecimalComma, 0, 0, {}, "comma=1 delimiter=,");
    // The currents differ, so the voltages alone cause the refusal.
    row("all voltages equal", "V (V),I (A)\n" + Rows({"0.3", "0.3", "0.3", "0.3", "0.3", "0.3"}, {"1", "2", "3", "4", "5", "6"}),
        Kind::AllVoltagesEqual);
    // The error's column is the one asked for, 5, and its detail the number of columns there are.
    row("column beyond the data", good, Kind::BadColumn, 0, 5, "2", "columns=1,5");
    // A bad unit from the options has no place in the file, so line and column are 0; for a bad
    // unit in a header, refused_data expects both.
    row("unknown unit", good, Kind::BadUnit, 0, 0, "kA", "iunit=kA");
    // mV is a known unit, but not one of current.
    row("voltage unit for the current", good, Kind::BadUnit, 0, 0, "mV", "iunit=mV");
    {
        // A third column of standard deviations, one of them bad.
        QByteArray sigmas = "V (V),I (A),s (A)\n";
        for (std::size_t k = 0; k < v.size(); ++k)
            sigmas += QByteArray(v[k]) + "," + i[k] + "," + (k == 3 ? "SIGMA" : "0.001") + "\n";
        row("standard deviation 0", QByteArray(sigmas).replace("SIGMA", "0"), Kind::BadSigma, 5, 3, "0", "sigma=3");
        row("standard deviation below 0", QByteArray(sigmas).replace("SIGMA", "-0.001"), Kind::BadSigma, 5, 3, "-0.001",
            "sigma=3");
        row("standard deviation NaN", QByteArray(sigmas).replace("SIGMA", "NaN"), Kind::BadSigma, 5, 3, "NaN", "sigma=3");
        // A text that is no number gives NotANumber, whereas NaN above is read as a number and
        // refused by its value.
        row("standard deviation text", QByteArray(sigmas).replace("SIGMA", "n/a"), Kind::NotANumber, 5, 3, "n/a",
            "sigma=3");
        // Taking the comma away as well leaves a row of two cells; the error still names column 3,
        // with an empty detail.
        row("standard deviation missing", QByteArray(sigmas).replace(",SIGMA", ""), Kind::NotANumber, 5, 3, "",
            "sigma=3");
        row("standard deviation column beyond the data", good, Kind::BadColumn, 0, 3, "2", "sigma=3");
    }
    // 0.1 to 0.5 V are five points. The file itself has enough, so the kind differs from
    // TooFewPoints.
    row("voltage window of five points", good, Kind::TooFewInVoltageRange, 0, 0, "5", "vmin=0.05 vmax=0.5");
    row("voltage window of no point", good, Kind::TooFewInVoltageRange, 0, 0, "0", "vmin=0.65");
}

void TestMeasuredCurve::bad()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, options);
    QFETCH(Kind, kind);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, detail);
    try {
        const MeasuredCurve curve = ReadMeasuredCurve(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), "data.csv", Options(options));
        // Reached if the file was read after all; the message shows the number of points and the
        // reading, which tells what the reader made of it.
        QFAIL(qPrintable("read " + QString::number(curve.Voltages.size()) + " points: " + Describe(curve.Reading)));
    } catch (const EMeasuredCurveError& e) {
        QCOMPARE(static_cast<int>(e.ErrorKind()), static_cast<int>(kind));
        QCOMPARE(e.Line(), static_cast<std::size_t>(line));
        QCOMPARE(e.Column(), static_cast<std::size_t>(column));
        QCOMPARE(QString::fromStdString(e.Detail()), detail);
        QCOMPARE(e.Name(), std::string("data.csv"));
        // Message() is the Japanese text; English has to be asked for through Text.
        QCOMPARE(e.Message(), e.Text(Language::Japanese));
    }
}

// Every kind's text in both languages, exactly.
void TestMeasuredCurve::messages_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("japanese");
    QTest::addColumn<QString>("english");
    // The expected texts hold Japanese characters and are converted as UTF-8, so the source has to
    // be stored in that encoding. A line and a column of 0 do not appear in the messages.
    const auto row = [](const char* tag, Kind kind, int line, int column, const char* detail, const char* ja,
                        const char* en) {
        QTest::newRow(tag) << kind << line << column << QString::fromUtf8(detail) << QString::fromUtf8(ja)
                           << QString::fromUtf8(en);
    };
    row("empty", Kind::Empty, 0, 0, "", "data.csv は空です", "data.csv is empty");
    row("binary", Kind::Binary, 0, 0, "", "data.csv はテキストファイルではありません", "data.csv is not a text file");
    // 64 MiB is 64 * 1024 * 1024 = 67108864 bytes; the size in the detail is one more, the
    // smallest that is refused.
    row("too large", Kind::TooLarge, 0, 0, "67108865",
        "data.csv は 67108865 バイトで、読める大きさ 64 MiB（67108864 バイト）を超えています",
        "data.csv: 67108865 bytes, more than the 64 MiB (67108864 bytes) that are read");
    row("too many points", Kind::TooManyPoints, 0, 0, "1000001",
        "data.csv のデータは 1000001 点で、読める点の数 1000000 を超えています",
        "data.csv: 1000001 data points, more than the 1000000 that are read");
    row("no numeric rows", Kind::NoNumericRows, 0, 0, "", "data.csv には数値の行がありません",
        "data.csv: no rows of numbers");
    row("single column", Kind::SingleColumn, 0, 0, "", "data.csv のデータは 1 列だけです（電圧と電流の 2 列が必要です）",
        "data.csv: the data has a single column; voltage and current need two");
    row("too few points", Kind::TooFewPoints, 0, 0, "5", "data.csv のデータは 5 点です（少なくとも 6 点が必要です）",
        "data.csv: 5 data points; at least 6 are needed");
    row("not finite", Kind::NotFinite, 7, 2, "1e999", "data.csv の 7 行 2 列目は有限の数ではありません: '1e999'",
        "data.csv, line 7, column 2: not a finite number: '1e999'");
    row("not a number", Kind::NotANumber, 12, 3, "abc", "data.csv の 12 行 3 列目は数値ではありません: 'abc'",
        "data.csv, line 12, column 3: not a number: 'abc'");
    row("ambiguous decimal comma", Kind::AmbiguousDecimalComma, 0, 0, "",
        "data.csv では小数点のコンマと区切りのコンマを区別できません",
        "data.csv: a decimal comma cannot be told from a comma between columns");
    row("all voltages equal", Kind::AllVoltagesEqual, 0, 0, "", "data.csv の電圧はすべて同じ値です",
        "data.csv: all voltages are equal");
    // The two numbers come from different places: 5 is the error's column and 2 its detail.
    row("bad column", Kind::BadColumn, 0, 5, "2", "data.csv のデータには 5 列目がありません（2 列です）",
        "data.csv: the data has no column 5 (it has 2)");
    // The one message without the file's name, although the error is given one.
    row("bad unit", Kind::BadUnit, 0, 0, "kA", "単位 'kA' は使えません", "unknown unit 'kA'");
    row("bad standard deviation", Kind::BadSigma, 9, 3, "0",
        "data.csv の 9 行 3 列目の標準偏差は 0 より大きい数でなければなりません: '0'",
        "data.csv, line 9, column 3: a standard deviation must be a number above 0: '0'");
    row("too few in the voltage range", Kind::TooFewInVoltageRange, 0, 0, "4",
        "data.csv のデータは、指定した電圧の範囲の中に 4 点です（少なくとも 6 点が必要です）",
        "data.csv: 4 data points inside the voltage range asked for; at least 6 are needed");
}

void TestMeasuredCurve::messages()
{
    QFETCH(Kind, kind);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, detail);
    QFETCH(QString, japanese);
    QFETCH(QString, english);
    // The error is built directly, so the texts are tested without a file that provokes them.
    // Message() and the Japanese Text are both compared, since bad() relies on the two being
    // equal.
    const EMeasuredCurveError e(kind, "data.csv", static_cast<std::size_t>(line), static_cast<std::size_t>(column),
                                detail.toStdString());
    QCOMPARE(QString::fromStdString(e.Message()), japanese);
    QCOMPARE(QString::fromStdString(e.Text(Language::Japanese)), japanese);
    QCOMPARE(QString::fromStdString(e.Text(Language::English)), english);
    QCOMPARE(e.ClassName(), "EMeasuredCurveError");
}

// The limits refuse a file whole: one byte more than 64 MiB, one point more
// than 10^6; the largest number of points is read.
void TestMeasuredCurve::limits()
{
    // One byte over the limit, all digits, so that nothing but the size can be the reason for the
    // refusal.
    const QByteArray huge(static_cast<qsizetype>(MaximumBytes) + 1, '1');
    try {
        ReadMeasuredCurve(std::string_view(huge.constData(), static_cast<std::size_t>(huge.size())), "big.csv");
        QFAIL("read a file beyond 64 MiB");
    } catch (const EMeasuredCurveError& e) {
        QCOMPARE(static_cast<int>(e.ErrorKind()), static_cast<int>(Kind::TooLarge));
        QCOMPARE(e.Detail(), std::to_string(MaximumBytes + 1));
    }

    // Voltages rise by 1 from row to row and the currents repeat 0 to -6 mA. A row has at most 13
    // bytes, so the file of a million rows stays near 13 MB, and the limit on points is met well
    // before the one on bytes.
    std::string rows = "V (V),I (A)\n";
    for (std::size_t k = 0; k < MaximumPoints; ++k)
        rows += std::to_string(k) + ",-" + std::to_string(k % 7) + "e-3\n";
    const MeasuredCurve curve = ReadMeasuredCurve(rows, "most.csv");
    QCOMPARE(curve.Voltages.size(), MaximumPoints);
    QCOMPARE(curve.Reading.LastDataLine, MaximumPoints + 1);
    // The one row that makes the file too long; the rest has just been read without an error, so
    // the limit itself is allowed.
    rows += std::to_string(MaximumPoints) + ",-1e-3\n";
    try {
        ReadMeasuredCurve(rows, "more.csv");
        QFAIL("read more than 10^6 points");
    } catch (const EMeasuredCurveError& e) {
        QCOMPARE(static_cast<int>(e.ErrorKind()), static_cast<int>(Kind::TooManyPoints));
        QCOMPARE(e.Detail(), std::to_string(MaximumPoints + 1));
    }
}

// The lines above the data, decoded to UTF-8 for a preview: Shift_JIS and
// Latin-1 alike; at most five, nearest last.
void TestMeasuredCurve::headerLines()
{
    // Six lines precede the data, so z, the farthest, has to drop out. The literal is split after
    // \xB5 because 3 is a hexadecimal digit and would be taken into the escape.
    const QByteArray bytes = "z\na\nb\nc\nSample \xB5" "3\n\x93\x64\x88\xB3(V),\x93\x64\x97\xAC(mA)\n" +
                             Rows(VoltageTexts, MilliAmpTexts);
    const MeasuredCurve curve =
        ReadMeasuredCurve(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), "data.csv");
    // The parentheses around the vector keep the commas in its braces from being read as separate
    // macro arguments.
    QCOMPARE(curve.Reading.HeaderLines,
             (std::vector<std::string>{"a", "b", "c", "Sample \xC2\xB5" "3", "\xE9\x9B\xBB\xE5\x9C\xA7(V),\xE9\x9B\xBB\xE6\xB5\x81(mA)"}));
}

namespace {

// What a layout's reading must say beyond the points.
QString Summary(const Reading& r)
{
    QStringList assumed, leftOut;
    for (const std::string& a : r.Assumed)
        assumed << QString::fromStdString(a);
    // Rows left out are shown by line number alone; voltageWindow compares their reasons.
    for (const LeftOutRow& row : r.LeftOut)
        leftOut << QString::number(row.Line);
    // Unlike Describe, this shows which block of how many was read, the rows left out and the dark
    // flag, and omits the delimiter and the line range.
    return QStringLiteral("columns=%1,%2 units=%3,%4 %5 block=%6/%7 assumed=%8 leftout=%9 dark=%10")
        .arg(r.VoltageColumn)
        .arg(r.CurrentColumn)
        .arg(QString::fromStdString(r.VoltageUnit), QString::fromStdString(r.CurrentUnit),
             r.Convention == SignConvention::Load ? "load" : "generator")
        .arg(r.BlockIndex)
        .arg(r.BlockCount)
        .arg(assumed.join(','), leftOut.join(','))
        .arg(r.Dark ? 1 : 0);
}

// Rows "v<d>i" from two lists of texts, each line ended by "\n".
QByteArray Table(const std::vector<const char*>& v, const std::vector<const char*>& i, const char* d = ",")
{
    // Always has a point as decimal mark and "\n" as line end; the delimiter is any string, such
    // as three blanks. The list i must be at least as long as v.
    QByteArray out;
    for (std::size_t k = 0; k < v.size(); ++k)
        out += QByteArray(v[k]) + d + i[k] + "\n";
    return out;
}

} // namespace

// Layouts as instruments, spreadsheets and people write them: the points
// read (count, first and last, exactly), and what the reading says.
void TestMeasuredCurve::layouts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("firstV");
    QTest::addColumn<double>("firstI");
    QTest::addColumn<double>("lastV");
    QTest::addColumn<double>("lastI");
    QTest::addColumn<QString>("summary");
    // The first and the last point stand for the curve: they show a wrong column, unit, area,
    // order or block, and the count shows lost rows.
    const auto row = [](const char* tag, const QByteArray& bytes, const QString& options, int count, double firstV,
                        double firstI, double lastV, double lastI, const QString& summary) {
        QTest::newRow(tag) << bytes << options << count << firstV << firstI << lastV << lastI << summary;
    };
    const auto& v = VoltageTexts;
    const auto& ma = MilliAmpTexts;
    // Rows without a header; each test puts its own line of names in front.
    const QByteArray mA = Table(v, ma);

    // Units people write.
    row("J (mA cm-2)", "Voltage (V),J (mA cm-2)\n" + mA, "", 8, -0.1, -30.0 * 0.5 / 1e3, 0.6, 10.0 * 0.5 / 1e3,
        "columns=1,2 units=V,mA/cm2 load block=1/1 assumed= leftout= dark=0");
    // The middle dot and the raised minus two are written as UTF-8 bytes. With the area of 2,
    // -30.0 becomes -30.0 * 2 / 1e3 = -0.06 A.
    row("mA\xC2\xB7" "cm\xE2\x81\xBB\xC2\xB2, area 2", "V (V),J (mA\xC2\xB7" "cm\xE2\x81\xBB\xC2\xB2)\n" + mA, "area=2", 8,
        -0.1, -30.0 * 2 / 1e3, 0.6, 10.0 * 2 / 1e3, "columns=1,2 units=V,mA/cm2 load block=1/1 assumed= leftout= dark=0");
    // 1e7 is 1e3 for milli times 1e4 for the square centimetres in a square metre, so -30.0 mA/m2
    // on 0.5 cm2 is -1.5e-6 A.
    row("mA/m2", "V (V),J (mA/m^2)\n" + mA, "", 8, -0.1, -30.0 * 0.5 / 1e7, 0.6, 10.0 * 0.5 / 1e7,
        "columns=1,2 units=V,mA/m2 load block=1/1 assumed= leftout= dark=0");
    row("volts and milliamps", "U (volts),I (milliamps)\n" + mA, "", 8, -0.1, -30.0 / 1e3, 0.6, 10.0 / 1e3,
        "columns=1,2 units=V,mA load block=1/1 assumed= leftout= dark=0");
    row("pA", "V (V),I (pA)\n" + mA, "", 8, -0.1, -30.0 / 1e12, 0.6, 10.0 / 1e12,
        "columns=1,2 units=V,pA load block=1/1 assumed= leftout= dark=0");
    // A comment line that names the columns serves as the header if there is no other; the units
    // come from it, so nothing is assumed.
    row("commented header, the only one", "# Voltage (V),Current density (mA/cm2)\n" + mA, "", 8, -0.1,
        -30.0 * 0.5 / 1e3, 0.6, 10.0 * 0.5 / 1e3, "columns=1,2 units=V,mA/cm2 load block=1/1 assumed= leftout= dark=0");
    row("commented header, tabs", "# V(V)\tI(mA)\n" + Table(v, ma, "\t"), "", 8, -0.1, -30.0 / 1e3, 0.6, 10.0 / 1e3,
        "columns=1,2 units=V,mA load block=1/1 assumed= leftout= dark=0");
    QByteArray temperature = "Temp (\xC2\xB0" "C),V (V),I (mA)\n";
    // The temperatures rise from 25.0 to 25.7 in even steps, as a swept voltage would, so the
    // header has to rule them out.
    for (std::size_t k = 0; k < v.size(); ++k)
        temperature += "25." + QByteArray::number(static_cast<int>(k)) + "," + v[k] + "," + ma[k] + "\n";
    // Words in a comment must not be taken for names and units: the numbers are read as V and A,
    // with both units assumed.
    row("a comment that is not a header", "# no header line\n" + Table(v, ma, "   "), "", 8, -0.1, -30.0, 0.6, 10.0,
        "columns=1,2 units=V,A load block=1/1 assumed=voltage-unit,current-unit leftout= dark=0");
    row("a temperature in \xC2\xB0" "C beside", temperature, "", 8, -0.1, -0.03, 0.6, 0.01,
        "columns=2,3 units=V,mA load block=1/1 assumed= leftout= dark=0");

    // Columns by meaning.
    QByteArray indexTime = "Index,Time (s),Vsource (V),Imeas (A)\n";
    // Index and time both rise evenly like a sweep and come before the voltage; their names have
    // to keep them from being chosen.
    for (std::size_t k = 0; k < v.size(); ++k)
        indexTime += QByteArray::number(static_cast<int>(k + 1)) + "," + QByteArray::number(static_cast<int>(k) * 2) +
                     "," + v[k] + "," + CurrentTexts[k] + "\n";
    row("index and time columns", indexTime, "", 8, -0.1, -0.03, 0.6, 0.01,
        "columns=3,4 units=V,A load block=1/1 assumed= leftout= dark=0");
    QByteArray constant = "V,Isc,I\n";
    // Isc looks like a current by its name, but its value is the same in every row. Column 3 is
    // expected without "columns" in the assumed list, so this choice counts as certain.
    for (std::size_t k = 0; k < v.size(); ++k)
        constant += QByteArray(v[k]) + ",-0.0300," + CurrentTexts[k] + "\n";
    row("a constant column", constant, "", 8, -0.1, -0.03, 0.6, 0.01,
        "columns=1,3 units=V,A load block=1/1 assumed=voltage-unit,current-unit leftout= dark=0");
    QByteArray power = "V (V),P (mW),I (mA)\n";
    // Volts times milliamperes with the sign turned give milliwatts: 0.5 V and -15.0 mA make 7.5.
    // The power column stands between the other two, so taking the next numeric column would fail.
    for (std::size_t k = 0; k < v.size(); ++k)
        power += QByteArray(v[k]) + "," + QByteArray::number(C(v[k]) * -C(ma[k])) + "," + ma[k] + "\n";
    row("a power column", power, "", 8, -0.1, -0.03, 0.6, 0.01,
        "columns=1,3 units=V,mA load block=1/1 assumed= leftout= dark=0");

    QByteArray twoVoltages = "Vset (V),Vmeas (V),I (A)\n";
    // The measured text is the set one with a digit added, 0.6 and 0.61 in the last row, so the
    // expected last voltage shows which column was read.
    for (std::size_t k = 0; k < v.size(); ++k)
        twoVoltages += QByteArray(v[k]) + "," + v[k] + "1," + CurrentTexts[k] + "\n";
    row("a set and a measured voltage: the first, said", twoVoltages, "", 8, -0.1, -0.03, 0.6, 0.01,
        "columns=1,3 units=V,A load block=1/1 assumed=columns leftout= dark=0");

    // Semicolons and quotes.
    QByteArray semicolon = "Time;V;I\n";
    // Row 3 starts with the delimiter: ";0.2;-0.0297" still has three cells, and dropping the
    // empty one would shift the voltage into the first column.
    for (std::size_t k = 0; k < v.size(); ++k)
        semicolon += (k == 3 ? QByteArray() : QByteArray::number(static_cast<int>(k))) + ";" + v[k] + ";" +
                     CurrentTexts[k] + "\n";
    row("semicolons, an empty first cell", semicolon, "", 8, -0.1, -0.03, 0.6, 0.01,
        "columns=2,3 units=V,A load block=1/1 assumed=voltage-unit,current-unit leftout= dark=0");
    QByteArray quoted = "\"V\",\"I\"\n";
    // The same comma is decimal mark and delimiter, but the quotes keep "0,1" and "-0,0299" apart,
    // so this file is not ambiguous as its unquoted form in bad_data is.
    for (std::size_t k = 0; k < v.size(); ++k)
        quoted += "\"" + QByteArray(v[k]).replace('.', ',') + "\",\"" + QByteArray(CurrentTexts[k]).replace('.', ',') + "\"\n";
    row("quoted decimal commas", quoted, "", 8, -0.1, -0.03, 0.6, 0.01,
        "columns=1,2 units=V,A load block=1/1 assumed=voltage-unit,current-unit leftout= dark=0");
    // The options that bad_data expects to be refused for unquoted cells must be accepted here.
    row("quoted decimal commas, both named", quoted, "delimiter=, comma=1", 8, -0.1, -0.03, 0.6, 0.01,
        "columns=1,2 units=V,A load block=1/1 assumed=voltage-unit,current-unit leftout= dark=0");
    QByteArray thousands = "\"V (mV)\",\"I (mA)\"\n";
    // "1,052.5" has a comma and a point, so the comma can only group the thousands. The first
    // character gives the current: -30.0 for the two lowest voltages, 5.5 for the others.
    for (const char* mv : {"-100.0", "0.0", "100.0", "400.0", "800.0", "1,052.5", "1,100.0", "1,200.5"})
        thousands += QByteArray("\"") + mv + "\",\"" + (mv[0] == '-' || mv[0] == '0' ? "-30.0" : "5.5") + "\"\n";
    row("thousands separators in quotes", thousands, "", 8, -0.1, -0.03, 1200.5 / 1e3, 5.5 / 1e3,
        "columns=1,2 units=mV,mA load block=1/1 assumed= leftout= dark=0");

    // Values that are not measurements.
    QByteArray overflow = "V (V),I (A)\n" + Rows(v, CurrentTexts);
    overflow.replace("0.3,-0.0290", "0.3,9.91E+37").replace("0.4,-0.0260", "0.4,nan");
    row("an overflow code and a NaN left out", overflow, "", 6, -0.1, -0.03, 0.6, 0.01,
        "columns=1,2 units=V,A load block=1/1 assumed=left-out leftout=6,7 dark=0");

    // Blocks.
    const std::vector<const char*> down = {"0.6", "0.5", "0.4", "0.3", "0.2", "0.1", "0", "-0.1", "-0.2"};
    // Nine points, one more than the rising sweep, so that the longer block is the second and a
    // reader that took the first one would fail.
    const std::vector<const char*> downI = {"10.0", "-15.0", "-26.0", "-29.0", "-29.7", "-29.9", "-30.0", "-30.0", "-30.0"};
    const QByteArray twoBlocks = "V (V),I (mA)\n" + mA + "\n" + "V (V),I (mA)\n" + Table(down, downI);
    row("two sweeps between blank lines: the longer", twoBlocks, "", 9, 0.6, 0.01, -0.2, -0.03,
        "columns=1,2 units=V,mA load block=2/2 assumed=block leftout= dark=0");
    // Asking for the shorter block clears "block" from the assumed list; the number of blocks
    // stays 2.
    row("two sweeps between blank lines: the first asked", twoBlocks, "block=1", 8, -0.1, -0.03, 0.6, 0.01,
        "columns=1,2 units=V,mA load block=1/2 assumed= leftout= dark=0");
    // No blank line here: the second line of names has to end the first block.
    row("a repeated header", "V (V),I (mA)\n" + mA + "V (V),I (mA)\n" + Table(down, downI), "", 9, 0.6, 0.01, -0.2,
        -0.03, "columns=1,2 units=V,mA load block=2/2 assumed=block leftout= dark=0");
    std::vector<const char*> upDown = v, upDownI = ma;
    upDown.insert(upDown.end(), down.begin(), down.end());
    upDownI.insert(upDownI.end(), downI.begin(), downI.end());
    // The turn at 0.6 V is the sole sign of a second sweep. Its nine points beat the eight before,
    // whereas the sweeps of equal length in read_data give the first.
    row("a sweep up then down, no blank line", "V (V),I (mA)\n" + Table(upDown, upDownI), "", 9, 0.6, 0.01, -0.2,
        -0.03, "columns=1,2 units=V,mA load block=2/2 assumed=block leftout= dark=0");

    // One point going back is no sweep of its own: it stays as the ninth point of a single block,
    // and the file's order is kept.
    row("a last point back at 0 V stays with its sweep", "V (V),I (mA)\n" + mA + "0,-30.0\n", "", 9, -0.1, -0.03, 0,
        -0.03, "columns=1,2 units=V,mA load block=1/1 assumed= leftout= dark=0");

    // Dark curves: the sign from the forward current alone, whatever the
    // noise at 0 V.
    const std::vector<const char*> darkI = {"-2e-9", "3e-9", "1e-8", "1e-6", "3e-5", "1e-3", "3e-2", "0.5"};
    // As written, the current at 0 V is 3e-9 here and in darkI alike, so that point cannot tell
    // the conventions apart; the -0.5 at 0.6 V can. Turned into load convention, the first current
    // is -2e-9.
    const std::vector<const char*> darkGenerator = {"2e-9", "3e-9", "-1e-8", "-1e-6", "-3e-5", "-1e-3", "-3e-2", "-0.5"};
    row("dark, load", "V (V),I (A)\n" + Table(v, darkI), "", 8, -0.1, -2e-9, 0.6, 0.5,
        "columns=1,2 units=V,A load block=1/1 assumed= leftout= dark=1");
    row("dark, generator, noise of the other sign at 0 V", "V (V),I (A)\n" + Table(v, darkGenerator), "", 8, -0.1, -2e-9,
        0.6, 0.5, "columns=1,2 units=V,A generator block=1/1 assumed= leftout= dark=1");
}

void TestMeasuredCurve::layouts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, options);
    QFETCH(int, count);
    QFETCH(double, firstV);
    QFETCH(double, firstI);
    QFETCH(double, lastV);
    QFETCH(double, lastI);
    QFETCH(QString, summary);
    MeasuredCurve curve;
    try {
        curve = ReadMeasuredCurve(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                  "data.csv", Options(options));
    } catch (const EMeasuredCurveError& e) {
        QFAIL(e.Text(Language::English).c_str());
    }
    QCOMPARE(Summary(curve.Reading), summary);
    // Has to hold before front() and back() are called, which need a curve with points.
    QCOMPARE(curve.Voltages.size(), static_cast<std::size_t>(count));
    QCOMPARE_EXACT(curve.Voltages.front(), firstV);
    QCOMPARE_EXACT(curve.Currents.front(), firstI);
    QCOMPARE_EXACT(curve.Voltages.back(), lastV);
    QCOMPARE_EXACT(curve.Currents.back(), lastI);
    // The list of blocks agrees with the block read.
    if (!curve.Reading.Blocks.empty()) {
        QCOMPARE(curve.Reading.Blocks.size(), curve.Reading.BlockCount);
        // BlockIndex counts from 1, the list from 0.
        const DataBlock& b = curve.Reading.Blocks[curve.Reading.BlockIndex - 1];
        QCOMPARE(b.FirstLine, curve.Reading.FirstDataLine);
        QCOMPARE(b.LastLine, curve.Reading.LastDataLine);
        // A block's points include the rows left out: in the overflow row above, 6 points read and
        // 2 left out make 8.
        QCOMPARE(b.Points, curve.Voltages.size() + curve.Reading.LeftOut.size());
    }
}

// Files that must be refused, naming the line and the column.
void TestMeasuredCurve::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("options");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("detail");
    // The options come before the kind and nothing has a default, unlike in bad_data; take care
    // when moving a row between the two.
    const auto row = [](const char* tag, const QByteArray& bytes, const QString& options, Kind kind, int line,
                        int column, const QString& detail) {
        QTest::newRow(tag) << bytes << options << kind << line << column << detail;
    };
    const QByteArray mA = Table(VoltageTexts, MilliAmpTexts);
    row("a row cut short", "Voltage (V),Current (mA)\n" + QByteArray(mA).replace("0.2,-29.7", "0.10339"), "",
        Kind::NotANumber, 5, 2, "");
    // A text in the first data row, right below the header, must not be passed over as one more
    // header line.
    row("a text cell on line 2", "V (V),I (mA)\n" + QByteArray(mA).replace("-0.1,", "abc,"), "", Kind::NotANumber, 2, 1,
        "abc");
    // Without a comment sign the word is an error, whereas "# pause" in read_data is passed over.
    row("a line of text between rows", "V (V),I (mA)\n" + QByteArray(mA).replace("0.3,", "pause\n0.3,"), "",
        Kind::NotANumber, 6, 1, "pause");
    row("an unknown unit on the current", "Voltage (V),Current (kA)\n" + mA, "", Kind::BadUnit, 1, 2, "kA");
    row("an unknown unit on the voltage", "U [kV];I [mA]\n" + QByteArray(mA).replace(',', ';'), "", Kind::BadUnit, 1, 1,
        "kV");
    row("a voltage unit on the current", "V (V),I (mV)\n" + mA, "", Kind::BadUnit, 1, 2, "mV");
    QByteArray grouped = "\"V (mV)\",\"I (mA)\"\n";
    for (const char* mv : {"-100.5", "0.5", "100.5", "400.5", "800.5", "1,052", "1,100.5", "1,200.5"})
        grouped += QByteArray("\"") + mv + "\",\"-30.0\"\n";
    row("a thousands separator without a decimal point", grouped, "", Kind::NotANumber, 7, 1, "1,052");
    QByteArray overflows = "V (V),I (A)\n" + Rows(VoltageTexts, CurrentTexts);
    overflows.replace("-0.0290", "9.9E37").replace("-0.0260", "-9.9E37").replace("-0.0150", "Inf");
    row("too few measurements", overflows, "", Kind::TooFewMeasurements, 6, 0, "5");
    // The error's column field carries the block asked for, 3, and its detail the number of
    // blocks, 2.
    row("a block the file does not have", "V (V),I (mA)\n" + mA + "\n" + mA, "block=3", Kind::BadBlock, 0, 3, "2");
    QByteArray onlyIndex = "Index,Time (s),Vsource (V)\n";
    // Three columns of numbers, but by their names two are not measurements and one is the
    // voltage: the reader must give up rather than take the time for a current.
    for (int k = 0; k < 8; ++k)
        onlyIndex += QByteArray::number(k + 1) + "," + QByteArray::number(k) + ",0." + QByteArray::number(k) + "\n";
    row("no column for the current", onlyIndex, "", Kind::NoColumns, 0, 0, "");
}

void TestMeasuredCurve::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, options);
    QFETCH(Kind, kind);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, detail);
    try {
        const MeasuredCurve curve = ReadMeasuredCurve(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), "data.csv", Options(options));
        QFAIL(qPrintable("read " + QString::number(curve.Voltages.size()) + " points: " + Summary(curve.Reading)));
    } catch (const EMeasuredCurveError& e) {
        QCOMPARE(static_cast<int>(e.ErrorKind()), static_cast<int>(kind));
        QCOMPARE(e.Line(), static_cast<std::size_t>(line));
        QCOMPARE(e.Column(), static_cast<std::size_t>(column));
        QCOMPARE(QString::fromStdString(e.Detail()), detail);
        QVERIFY(!e.Text(Language::English).empty());
        // Message() is Japanese, so this shows that the kind has a text of its own in English.
        QVERIFY(e.Text(Language::English) != e.Message());
    }
}

// Spellings of units and what they come to.
void TestMeasuredCurve::units_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("voltage");
    QTest::addColumn<QString>("current");
    // The spelling is also the row's tag. An empty result means the text is no unit of that
    // quantity, so no row fills both columns.
    const auto row = [](const char* text, const char* voltage, const char* current) {
        QTest::newRow(text) << QString::fromUtf8(text) << voltage << current;
    };
    row("V", "V", "");
    row("mV", "mV", "");
    row("volts", "V", "");
    row("Millivolt", "mV", "");
    row("A", "", "A");
    row("amps", "", "A");
    row("milliamps", "", "mA");
    row("\xC2\xB5" "A", "", "uA");
    // The Greek letter mu, a different character from the micro sign in the row before, though
    // they look alike.
    row("\xCE\xBC" "A", "", "uA");
    row("uA", "", "uA");
    row("nA", "", "nA");
    row("pA", "", "pA");
    row("A/cm2", "", "A/cm2");
    row("mA/cm^2", "", "mA/cm2");
    row("mA/cm\xC2\xB2", "", "mA/cm2");
    row("mA cm-2", "", "mA/cm2");
    row("mA cm^-2", "", "mA/cm2");
    row("mA\xC2\xB7" "cm\xE2\x81\xBB\xC2\xB2", "", "mA/cm2");
    row("mA*cm-2", "", "mA/cm2");
    row("A/m2", "", "A/m2");
    row("mA m-2", "", "mA/m2");
    // From here on, spellings that must be refused on both sides: an unknown prefix, units of
    // other quantities, and an area without a current.
    row("kA", "", "");
    row("mW", "", "");
    row("mW/cm2", "", "");
    row("s", "", "");
    row("\xC2\xB0" "C", "", "");
    row("cm-2", "", "");
}

void TestMeasuredCurve::units()
{
    QFETCH(QString, text);
    QFETCH(QString, voltage);
    QFETCH(QString, current);
    const std::string t = text.toStdString();
    QCOMPARE(QString::fromStdString(CanonicalVoltageUnit(t)), voltage);
    QCOMPARE(QString::fromStdString(CanonicalCurrentUnit(t)), current);
}

// A column of standard deviations is read in the current column's unit and
// scaling (times the area for a density), never taken as the voltage or the
// current, and positive whatever the sign convention.
void TestMeasuredCurve::sigmaColumn()
{
    // Deviations that change from row to row, so a shifted or repeated value would show.
    const std::vector<const char*> sigmaTexts = {"0.3", "0.3", "0.25", "0.25", "0.2", "0.2", "0.15", "1e-3"};
    QByteArray density = "V (V),J (mA/cm2),s (mA/cm2)\n";
    QByteArray unnamed;
    for (std::size_t k = 0; k < VoltageTexts.size(); ++k) {
        density += QByteArray(VoltageTexts[k]) + "," + MilliAmpTexts[k] + "," + sigmaTexts[k] + "\n";
        // Generator convention, no header: three columns that could all be
        // measurements.
        const QByteArray current(MilliAmpTexts[k]);
        // The deviations stand between the voltage and the current, so the reader has to skip the
        // second column to find the current.
        unnamed += QByteArray(VoltageTexts[k]) + "\t" + sigmaTexts[k] + "\t" +
                   (current.startsWith('-') ? current.mid(1) : "-" + current) + "\n";
    }
    const MeasuredCurve curve = ReadMeasuredCurve(density.toStdString(), "data.csv", Options("sigma=3 area=2"));
    QCOMPARE(curve.Reading.SigmaColumn, 3);
    QCOMPARE(curve.Sigmas.size(), sigmaTexts.size());
    // The product comes before the division, as for the currents in Curve: 0.3 mA/cm2 on 2 cm2 is
    // 0.3 * 2 / 1000 = 6e-4 A.
    for (std::size_t k = 0; k < sigmaTexts.size(); ++k)
        QCOMPARE_EXACT(curve.Sigmas[k], C(sigmaTexts[k]) * 2 / 1000);
    // Without the option the third column is not used, although it has a name and the current's
    // unit.
    QCOMPARE(ReadMeasuredCurve(density.toStdString(), "data.csv", Options("area=2")).Reading.SigmaColumn, 0);
    QVERIFY(ReadMeasuredCurve(density.toStdString(), "data.csv", Options("area=2")).Sigmas.empty());

    const MeasuredCurve other =
        ReadMeasuredCurve(unnamed.toStdString(), "data.txt", Options("sigma=2 iunit=mA vunit=V"));
    QCOMPARE(other.Reading.VoltageColumn, 1);
    QCOMPARE(other.Reading.CurrentColumn, 3);
    // The convention may be known or assumed, but columns and units must not be in the list: the
    // options and the excluded column settle them.
    QVERIFY2(other.Reading.Assumed.empty() || other.Reading.Assumed == std::vector<std::string>{"convention"},
             qPrintable(Describe(other.Reading)));
    QCOMPARE(other.Reading.Convention, SignConvention::Generator);
    for (std::size_t k = 0; k < sigmaTexts.size(); ++k) {
        // The currents change their sign on the way to load convention and match MilliAmpTexts
        // again, while the deviations stay as written, above 0.
        QCOMPARE_EXACT(other.Sigmas[k], C(sigmaTexts[k]) / 1000);
        QCOMPARE_EXACT(other.Currents[k], C(MilliAmpTexts[k]) / 1000);
    }
}

// Rows outside the voltage window are left out, each listed with its line,
// and are no assumption; the rows kept are read as without the window.
void TestMeasuredCurve::voltageWindow()
{
    const QByteArray bytes = "V (V),I (A)\n" + Rows(VoltageTexts, CurrentTexts) + "0.7,NaN\n";
    const MeasuredCurve all = ReadMeasuredCurve(bytes.toStdString(), "data.csv");
    const MeasuredCurve window = ReadMeasuredCurve(bytes.toStdString(), "data.csv", Options("vmin=0 vmax=0.5"));
    std::vector<std::pair<std::size_t, std::string>> leftOut;
    for (const LeftOutRow& row : window.Reading.LeftOut)
        leftOut.emplace_back(row.Line, row.Reason);
    const std::vector<std::pair<std::size_t, std::string>> expected = {
        {2, "outside-voltage-range"}, {9, "outside-voltage-range"}, {10, "not-a-measurement"}};
    QCOMPARE(leftOut, expected);
    // This entry comes from the NaN row alone; the last check below reads a file without one
    // through a window and expects an empty list.
    QCOMPARE(window.Reading.Assumed, std::vector<std::string>{"left-out"});
    // One file line per point kept, so a point can be traced to its row even with others left out.
    QCOMPARE(window.Lines, (std::vector<std::size_t>{3, 4, 5, 6, 7, 8}));
    // The curve without the window has eight points, the NaN row being left out of it too;
    // dropping its first and last gives 0 V to 0.5 V.
    QCOMPARE(window.Voltages, std::vector<double>(all.Voltages.begin() + 1, all.Voltages.end() - 1));
    QCOMPARE(window.Currents, std::vector<double>(all.Currents.begin() + 1, all.Currents.end() - 1));
    QCOMPARE(window.Reading.MinimumVoltage, std::optional<double>(0));
    QCOMPARE(window.Reading.MaximumVoltage, std::optional<double>(0.5));
    // One side open; the ends themselves are inside.
    const MeasuredCurve below = ReadMeasuredCurve(bytes.toStdString(), "data.csv", Options("vmax=0.5"));
    // -0.1 V to 0.5 V are seven points: 0.5 itself is inside, and the open lower side reports no
    // bound.
    QCOMPARE(below.Voltages.size(), std::size_t{7});
    QVERIFY(!below.Reading.MinimumVoltage);
    const QByteArray clean = "V (V),I (A)\n" + Rows(VoltageTexts, CurrentTexts);
    QVERIFY(ReadMeasuredCurve(clean.toStdString(), "data.csv", Options("vmin=0.0")).Reading.Assumed.empty());
}

void TestMeasuredCurve::everyBlock_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("blocks");
    std::vector<const char*> backV(VoltageTexts.rbegin(), VoltageTexts.rend());
    std::vector<const char*> backI(CurrentTexts.rbegin(), CurrentTexts.rend());
    const QByteArray forward = Rows(VoltageTexts, CurrentTexts), reverse = Rows(backV, backI);
    QTest::newRow("blank lines between") << "V (V),I (A)\n" + forward + "\n\nV (V),I (A)\n" + reverse << "" << 2;
    // The first row of the way back is cut off, so 0.6 V occurs once: eight points up and seven
    // down, and still two blocks.
    QTest::newRow("one block that turns") << "V (V),I (A)\n" + forward + reverse.mid(reverse.indexOf('\n') + 1) << ""
                                          << 2;
    QTest::newRow("units per block") << "V (V),I (A)\n" + forward + "\nV (V),I (mA)\n" + Rows(VoltageTexts, MilliAmpTexts)
                                     << "" << 2;
    // Five points are too few for a curve, so the short block is not counted and the long one
    // becomes block 1.
    QTest::newRow("a short block first")
        << "V (V),I (A)\n0,-0.03\n0.1,-0.029\n0.2,-0.028\n0.3,-0.026\n0.4,-0.02\n\nV (V),I (A)\n" + forward << ""
        << 1;
    // A text in a cell refuses the file as a whole, which the count 0 stands for: no block is
    // delivered, not even the good first one.
    QTest::newRow("a bad cell in the second")
        << "V (V),I (A)\n" + forward + "\nV (V),I (A)\n" + Rows(VoltageTexts, CurrentTexts).replace("-0.0290", "x")
        << "" << 0;
    // The second block has numbers from -100 to 600 under a unit of V, so the window up to 0.6
    // keeps two of its points. That block fails alone, yet both are delivered, one with an error.
    QTest::newRow("a window that empties one")
        << "V (V),I (A)\n" + forward + "\nV (V),I (A)\n" + Rows(MilliVoltTexts, CurrentTexts) << "vmax=0.6" << 2;
    QTest::newRow("densities") << "V (V),J (mA/cm2)\n" + forward + "\n" + reverse << "area=0.25" << 2;
    // The option names a block, and reading every block still has to work and deliver that one.
    QTest::newRow("one block") << "V (V),I (A)\n" + forward << "block=1" << 1;
}

// Reading every block at once gives, block for block, what reading each
// block alone gives: the same curve and reading, or the same error.
void TestMeasuredCurve::everyBlock()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, options);
    QFETCH(int, blocks);
    const std::string text = bytes.toStdString();
    // What the callback received for one block: a curve or an error, one of the two.
    struct Seen {
        std::size_t block;
        std::optional<MeasuredCurve> curve;
        std::exception_ptr error;
    };
    std::vector<Seen> seen;
    const auto readAll = [&] {
        ReadEveryBlock(text, "data.csv", Options(options), [&](std::size_t k, MeasuredCurve* curve, std::exception_ptr error) {
            // The curve is copied, so the record does not depend on what the pointer refers to
            // after the callback. Returning true for each block goes with expecting all of them.
            seen.push_back({k, curve ? std::optional<MeasuredCurve>(*curve) : std::nullopt, error});
            return true;
        });
    };
    if (blocks == 0) {
        // An error of the file as a whole: the one reading its first block gives.
        ReadOptions first = Options(options);
        first.Block = 1;
        QVERIFY_THROWS_EXCEPTION(EMeasuredCurveError, ReadMeasuredCurve(text, "data.csv", first));
        QVERIFY_THROWS_EXCEPTION(EMeasuredCurveError, readAll());
        // The error has to come before the first callback, so a caller has no half-done result to
        // take back.
        QVERIFY(seen.empty());
        return;
    }
    readAll();
    QCOMPARE(seen.size(), static_cast<std::size_t>(blocks));
    for (std::size_t k = 1; k <= seen.size(); ++k) {
        const Seen& got = seen[k - 1];
        // Blocks arrive in file order, numbered from 1 without gaps.
        QCOMPARE(got.block, k);
        QVERIFY(got.curve.has_value() != static_cast<bool>(got.error));
        ReadOptions alone = Options(options);
        // Replaces any block in the row's options, so each block is read by its number and the
        // results can be paired.
        alone.Block = static_cast<int>(k);
        try {
            const MeasuredCurve expected = ReadMeasuredCurve(text, "data.csv", alone);
            // Placed after the single read: if that one throws, control goes to the handler, which
            // demands an error from the common read instead.
            QVERIFY2(got.curve, qPrintable(QStringLiteral("block %1 failed, alone it reads").arg(k)));
            QCOMPARE(got.curve->Voltages, expected.Voltages);
            QCOMPARE(got.curve->Currents, expected.Currents);
            QCOMPARE(got.curve->Lines, expected.Lines);
            // One comparison for delimiter, columns, units, convention, assumptions and line
            // range; the fields below are those Describe does not show.
            QCOMPARE(Describe(got.curve->Reading), Describe(expected.Reading));
            QCOMPARE(got.curve->Reading.BlockIndex, expected.Reading.BlockIndex);
            QCOMPARE(got.curve->Reading.BlockCount, expected.Reading.BlockCount);
            QCOMPARE(got.curve->Reading.Blocks.size(), expected.Reading.Blocks.size());
            QCOMPARE(got.curve->Reading.LeftOut.size(), expected.Reading.LeftOut.size());
        } catch (const EMeasuredCurveError& e) {
            QVERIFY2(got.error, qPrintable(QStringLiteral("block %1 read, alone it fails: %2").arg(k).arg(e.what())));
            try {
                // An exception_ptr cannot be looked into, so the stored error is thrown again to
                // compare its kind and its text with the one from the single read.
                std::rethrow_exception(got.error);
            } catch (const EMeasuredCurveError& error) {
                QCOMPARE(error.ErrorKind(), e.ErrorKind());
                QCOMPARE(std::string(error.what()), std::string(e.what()));
            }
        }
    }
}

// Runs without an application object, as these tests need no event loop.
QTEST_APPLESS_MAIN(TestMeasuredCurve)

#include "tst_measuredcurve.moc"
