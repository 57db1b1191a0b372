#include "drawing/drawing_svg.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace Folivra::Core::DrawingSvg {

namespace {
constexpr int kSheetWidth = 1000;
constexpr int kSheetHeight = 1400;
constexpr double kDefaultWidth = 3;

// Shortest round-trip text in the usual JavaScript-like form: plain digits for magnitudes from
// 1e-6 up to 1e21, otherwise an exponent written without padding ("1e+21", "1e-7").
QString shortest(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    char buf[64];
    const double magnitude = std::abs(value);
    const bool plain = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21);
    const auto end = std::to_chars(buf, buf + sizeof buf, value,
        plain ? std::chars_format::fixed : std::chars_format::scientific)
                         .ptr;
    QString text = QString::fromLatin1(buf, end - buf);
    if (!plain)
        text.replace(
            QRegularExpression(QStringLiteral("e([+-])0+(?=\\d)")), QStringLiteral("e\\1"));
    return text;
}

const QRegularExpression &pathPattern()
{
    static const QRegularExpression re(QStringLiteral(
        R"re(<path d="([^"]*)"[^>]*stroke="(#[0-9a-fA-F]{6})"[^>]*stroke-width="([\d.]+)")re"));
    return re;
}

const QRegularExpression &numberPattern()
{
    static const QRegularExpression re(QStringLiteral(R"(-?[\d.]+)"));
    return re;
}

double numberOr(const QString &text, double fallback)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : fallback;
}
} // namespace

QString coordinate(double value)
{
    if (std::isnan(value) || std::abs(value) >= 1e21)
        return shortest(value);
    // A double lies exactly halfway between two tenths only when its fraction is .25 or .75;
    // printf would round those to even, the format wants them away from zero.
    const double magnitude = std::abs(value);
    const double whole = std::floor(magnitude);
    const double fraction = magnitude - whole;
    if (fraction == 0.25 || fraction == 0.75) {
        return (value < 0 ? QStringLiteral("-") : QString()) + QString::number(qint64(whole))
            + (fraction == 0.25 ? QStringLiteral(".3") : QStringLiteral(".8"));
    }
    // to_chars, not printf: the C locale's decimal point whatever the user's locale is.
    char buf[64];
    const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1).ptr;
    return QString::fromLatin1(buf, end - buf);
}

QString width(double value)
{
    QString text = shortest(value);
    if (!text.contains(u'.') && !text.contains(u'e') && std::isfinite(value))
        text += QStringLiteral(".0");
    return text;
}

QString toSvg(const QList<Stroke> &strokes)
{
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %2\">"
                                 "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>")
                      .arg(kSheetWidth)
                      .arg(kSheetHeight);
    for (const Stroke &stroke : strokes) {
        if (stroke.points.isEmpty())
            continue;
        QString data;
        for (qsizetype i = 0; i < stroke.points.size(); ++i) {
            const QPointF p = stroke.points[i];
            data += (i == 0 ? QStringLiteral("M ") : QStringLiteral(" L ")) + coordinate(p.x())
                + u' ' + coordinate(p.y());
        }
        svg += QStringLiteral("<path d=\"") + data + QStringLiteral("\" fill=\"none\" stroke=\"")
            + stroke.colour.name(QColor::HexRgb) + QStringLiteral("\" stroke-width=\"")
            + width(stroke.width)
            + QStringLiteral("\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>");
    }
    return svg + QStringLiteral("</svg>");
}

QList<Stroke> parseSvg(const QString &text)
{
    QList<Stroke> strokes;
    for (const auto &path : pathPattern().globalMatch(text)) {
        QList<double> numbers;
        for (const auto &number : numberPattern().globalMatch(path.capturedView(1)))
            numbers.append(numberOr(number.captured(0), 0));
        Stroke stroke;
        stroke.colour = QColor::fromString(path.capturedView(2));
        stroke.width = numberOr(path.captured(3), kDefaultWidth);
        // The command letters are not looked at: numbers pair up into vertices, an odd last one
        // is dropped.
        for (qsizetype i = 0; i + 1 < numbers.size(); i += 2)
            stroke.points.append(QPointF(numbers[i], numbers[i + 1]));
        if (!stroke.points.isEmpty())
            strokes.append(stroke);
    }
    return strokes;
}

} // namespace Folivra::Core::DrawingSvg
