/*
 * Turns an acquisition request into Basic source, a C program or a plain listing of its settings.
 * CodeLanguageFrom checks a raw number and yields the enum value by which GenerateAcquisitionCode
 * picks a builder; a request that is not set up gets a short notice instead. Each builder collects
 * its lines in a list and joins them with one shared line end, while small helpers format the
 * rate, make the driver name fit the target language and align the columns.
 */
#include "code_generator.h"

#include "app_error.h"

#include <QStringList>

namespace kestrova {

namespace {

// Lines end in carriage return plus line feed on every platform, the last line included.
const QLatin1String kLineEnd("\r\n");

// At most ten significant digits, without trailing zeros: 44100 stays 44100 and 1000/3 becomes
// 333.3333333. QString::number ignores the user's locale, so the decimal separator is a point, as
// Basic and C source need.
QString RateText(double rate) {
    return QString::number(rate, 'g', 10);
}

/// A C string literal: quotes, backslashes and every byte outside printable ASCII escaped
/// (octal), so that no driver name can end the literal or the comment around it.
QString CString(const QString& text) {
    QString out = QStringLiteral("\"");
    // Walks UTF-8 bytes, not characters, so one accented letter can give two escapes: é becomes
    // \303\251.
    for (const char byte : text.toUtf8()) {
        // char may be signed; without the cast a byte such as 0xC3 would count as negative and its
        // octal form would come out wrong.
        const auto c = static_cast<unsigned char>(byte);
        // The other escaped bytes get exactly three octal digits, so a question mark becomes \077.
        // C reads at most three digits in such an escape, so a digit that follows in the name
        // stays a character of its own.
        if (c == '"' || c == '\\') {
            out += QLatin1Char('\\');
            out += QLatin1Char(static_cast<char>(c));
        } else if (c < 0x20 || c >= 0x7f || c == '?') {
            // '?' too: two of them could form a trigraph in older compilers.
            out += QStringLiteral("\\%1").arg(c, 3, 8, QLatin1Char('0'));
        } else {
            out += QLatin1Char(static_cast<char>(c));
        }
    }
    return out + QLatin1Char('"');
}

/// A Basic string literal: quotes doubled, line breaks and other control characters
/// dropped (a Basic literal cannot hold them).
QString BasicString(const QString& text) {
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        // A name a"b becomes "a""b". A tab vanishes without a replacement, while non-ASCII letters
        // pass unchanged, unlike in CString.
        if (c == QLatin1Char('"')) {
            out += QStringLiteral("\"\"");
        } else if (c.unicode() >= 0x20) {
            out += c;
        }
    }
    return out + QLatin1Char('"');
}

/// Plain text shows the name on one line whatever it holds.
QString PlainName(QString text) {
    // The parameter is a copy, so it can be overwritten in place; one space per control character
    // keeps the length.
    for (QChar& c : text) {
        if (c.unicode() < 0x20) {
            c = QLatin1Char(' ');
        }
    }
    return text;
}

/// "name = value" padded so that the comments line up.
QString Assignment(const QString& left, const QString& value, int width) {
    // Pads but does not cut: "Const DEVICE_NUMBER = 1" has 23 characters and gets 21 spaces at
    // width 44. A longer text is kept whole and its comment follows without a gap.
    return (left + QStringLiteral(" = ") + value).leftJustified(width);
}

// Wraps the notice in the comment syntax of the language, so that it can be dropped into source
// code without disturbing it. Languages without a case of their own, plain text among them, get
// the bare sentence.
QString NotSetUp(CodeLanguage language) {
    const QString text = QStringLiteral(
        "No acquisition request has been set up yet: start a run with data acquisition "
        "enabled, then drag again.");
    switch (language) {
        case CodeLanguage::Basic:
            return QStringLiteral("' ") + text + kLineEnd;
        case CodeLanguage::C:
            return QStringLiteral("/* ") + text + QStringLiteral(" */") + kLineEnd;
        default:
            return text + kLineEnd;
    }
}

// Writes the settings as constants, then a function that copies them to the control, executes the
// request and reports the outcome. The two halves are tied by the constant names alone, so a
// renamed or added constant must be changed in both.
QString BasicCode(const AcquisitionRequest& r) {
    constexpr int kWidth = 44;
    QStringList lines{
        QStringLiteral("' Acquisition set-up for the Kestrova driver family."),
        QStringLiteral("' Call StartAcquisition with the service-request control (sr)."),
        QString(),
        Assignment(QStringLiteral("Const DRIVER_NAME"), BasicString(r.driver), kWidth) +
            QStringLiteral("' driver name"),
        Assignment(QStringLiteral("Const DEVICE_NUMBER"), QString::number(r.device), kWidth) +
            QStringLiteral("' device number within the driver"),
        Assignment(QStringLiteral("Const SAMPLING_RATE"), RateText(r.SamplingRate()), kWidth) +
            QStringLiteral("' samples per second (Hz)"),
        Assignment(QStringLiteral("Const SAMPLES_PER_BUFFER"), QString::number(r.samplesPerBuffer),
                   kWidth) +
            QStringLiteral("' samples in each buffer"),
        Assignment(QStringLiteral("Const BUFFER_COUNT"), QString::number(r.bufferCount), kWidth) +
            QStringLiteral("' buffers in the driver's ring"),
        Assignment(QStringLiteral("Const REQUEST_MODE"), QString::number(r.requestMode), kWidth) +
            QStringLiteral("' request mode (2 or 3)"),
        Assignment(QStringLiteral("Const DATA_FORMAT"), QString::number(r.dataFormat), kWidth) +
            QStringLiteral("' sample format code for the driver"),
        QString(),
        QStringLiteral("Function StartAcquisition(sr As Object) As Boolean"),
        QStringLiteral("    sr.Driver = DRIVER_NAME"),
        QStringLiteral("    sr.Device = DEVICE_NUMBER"),
        QStringLiteral("    sr.SamplingRate = SAMPLING_RATE"),
        QStringLiteral("    sr.SamplesPerBuffer = SAMPLES_PER_BUFFER"),
        QStringLiteral("    sr.BufferCount = BUFFER_COUNT"),
        QStringLiteral("    sr.RequestMode = REQUEST_MODE"),
        QStringLiteral("    sr.DataFormat = DATA_FORMAT"),
        QStringLiteral("    sr.Request = 0                           ' 0 = start"),
        QStringLiteral("    sr.Refresh                               ' executes the request"),
        QStringLiteral("    If sr.Result <> 0 Then"),
        QStringLiteral("        MsgBox \"Start failed: \" & sr.ErrorText"),
        QStringLiteral("        StartAcquisition = False"),
        QStringLiteral("    Else"),
        QStringLiteral("        StartAcquisition = True              ' buffers arrive as events"),
        QStringLiteral("    End If"),
        QStringLiteral("End Function"),
    };
    // join puts line ends only between the lines, so the final one is added here; empty entries
    // become blank lines.
    return lines.join(kLineEnd) + kLineEnd;
}

// Builds a C program that fills the request, allocates room for one buffer, opens and starts a
// session, reads the buffers and shuts down. The early exits in the text do their own cleanup,
// while a failed read sets status to 1 and breaks, so that stop, close and free still run.
QString CCode(const AcquisitionRequest& r) {
    constexpr int kWidth = 48;
    // The semicolon joins the value before padding, so it stays next to it: "    request.device =
    // 1;" has 23 characters and gets 25 spaces. The comment goes in unescaped and must not contain
    // a C comment end.
    const auto field = [](const char* name, const QString& value, const char* comment) {
        return Assignment(QStringLiteral("    request.") + QLatin1String(name),
                          value + QLatin1Char(';'), kWidth) +
               QStringLiteral("/* ") + QLatin1String(comment) + QStringLiteral(" */");
    };
    // Doubled backslashes leave a single one in the output, so the C text holds \n as an escape
    // and not a real line break. Member names given to field must match those used further down,
    // such as samples_per_buffer; building this program does not check the generated one.
    QStringList lines{
        QStringLiteral("/* Acquisition set-up for the Kestrova driver family: acquires ten"),
        QStringLiteral(" * buffers and prints the first samples of each, in volts."),
        QStringLiteral(
            " * Build: cc acquire.c $(pkg-config --cflags --libs kestrova-acquire) -o acquire"),
        QStringLiteral(" */"),
        QStringLiteral("#include <kestrova/acquire.h>"),
        QString(),
        QStringLiteral("#include <stdio.h>"),
        QStringLiteral("#include <stdlib.h>"),
        QString(),
        QStringLiteral("#define BUFFERS_TO_READ 10"),
        QStringLiteral("#define SAMPLES_TO_PRINT 4"),
        QStringLiteral("#define WAIT_MS 5000"),
        QString(),
        QStringLiteral("int main(void)"),
        QStringLiteral("{"),
        QStringLiteral("    ka_request request;"),
        field("driver", CString(r.driver), "driver name"),
        field("device", QString::number(r.device), "device number within the driver"),
        field("sampling_rate", RateText(r.SamplingRate()), "samples per second (Hz)"),
        field("samples_per_buffer", QString::number(r.samplesPerBuffer), "samples in each buffer"),
        field("buffer_count", QString::number(r.bufferCount), "buffers in the driver's ring"),
        field("request_mode", QString::number(r.requestMode), "request mode (2 or 3)"),
        field("data_format", QString::number(r.dataFormat), "sample format code for the driver"),
        QString(),
        QStringLiteral(
            "    float *volts = malloc(sizeof *volts * (size_t)request.samples_per_buffer);"),
        QStringLiteral("    ka_session *session = ka_open();"),
        QStringLiteral("    if (volts == NULL || session == NULL) {"),
        QStringLiteral("        fputs(\"Out of memory\\n\", stderr);"),
        QStringLiteral("        free(volts);"),
        QStringLiteral("        ka_close(session);"),
        QStringLiteral("        return 1;"),
        QStringLiteral("    }"),
        QStringLiteral("    if (ka_start(session, &request) != KA_OK) {"),
        QStringLiteral("        fprintf(stderr, \"Start failed: %s\\n\", ka_error_text(session));"),
        QStringLiteral("        free(volts);"),
        QStringLiteral("        ka_close(session);"),
        QStringLiteral("        return 1;"),
        QStringLiteral("    }"),
        QString(),
        QStringLiteral("    int status = 0;"),
        QStringLiteral("    for (int n = 0; n < BUFFERS_TO_READ; ++n) {"),
        QStringLiteral("        int index = 0; /* the buffer's place in the ring */"),
        QStringLiteral(
            "        if (ka_next_buffer(session, WAIT_MS, volts, request.samples_per_buffer,"),
        QStringLiteral("                           &index) != KA_OK) {"),
        QStringLiteral(
            "            fprintf(stderr, \"Buffer %d: %s\\n\", n, ka_error_text(session));"),
        QStringLiteral("            status = 1;"),
        QStringLiteral("            break;"),
        QStringLiteral("        }"),
        QStringLiteral("        printf(\"buffer %d (ring index %d):\", n, index);"),
        QStringLiteral(
            "        for (int i = 0; i < SAMPLES_TO_PRINT && i < request.samples_per_buffer; ++i)"),
        QStringLiteral("            printf(\" %.4f\", volts[i]);"),
        QStringLiteral("        printf(\" V\\n\");"),
        QStringLiteral("    }"),
        QString(),
        QStringLiteral("    ka_stop(session);"),
        QStringLiteral("    ka_close(session);"),
        QStringLiteral("    free(volts);"),
        QStringLiteral("    return status;"),
        QStringLiteral("}"),
    };
    return lines.join(kLineEnd) + kLineEnd;
}

QString PlainCode(const AcquisitionRequest& r) {
    constexpr int kWidth = 28;
    // The colon is added before padding, so the values share a column: "Driver name:" has 12
    // characters and gets 16 spaces.
    const auto line = [](const char* label, const QString& value) {
        return (QString(QLatin1String(label)) + QLatin1Char(':')).leftJustified(kWidth) + value;
    };
    QStringList lines{
        QStringLiteral("Acquisition set-up"),
        line("Driver name", PlainName(r.driver)),
        line("Device number", QString::number(r.device)),
        line("Sampling rate (Hz)", RateText(r.SamplingRate())),
        line("Samples per buffer", QString::number(r.samplesPerBuffer)),
        line("Buffers in the ring", QString::number(r.bufferCount)),
        line("Request mode", QString::number(r.requestMode)),
        line("Data format code", QString::number(r.dataFormat)),
    };
    return lines.join(kLineEnd) + kLineEnd;
}

}  // namespace

// Matches the number before it becomes an enum, so 7 never turns into a CodeLanguage but raises an
// error that quotes it.
CodeLanguage CodeLanguageFrom(std::int32_t number) {
    switch (number) {
        case 0:
            return CodeLanguage::Basic;
        case 1:
            return CodeLanguage::C;
        case 3:
            return CodeLanguage::PlainText;
        case 2:
            throw AppError(QStringLiteral("Delphi Language code generation is not available"));
        default:
            throw AppError(QStringLiteral("Code language %1 is not known: use 0 to 3").arg(number));
    }
}

QString GenerateAcquisitionCode(const AcquisitionRequest& request, CodeLanguage language) {
    // Tested before the language, so even Delphi gets the notice here and not an error.
    if (!request.IsSetUp()) {
        return NotSetUp(language);
    }
    // Without a default label, compilers that warn about unhandled enumerators can point here when
    // a language is added.
    switch (language) {
        case CodeLanguage::Basic:
            return BasicCode(request);
        case CodeLanguage::C:
            return CCode(request);
        case CodeLanguage::PlainText:
            return PlainCode(request);
        case CodeLanguage::Delphi:
            break;
    }
    // Reached for Delphi and for any value cast to CodeLanguage that matches no enumerator.
    throw AppError(QStringLiteral("Delphi Language code generation is not available"));
}

}  // namespace kestrova
