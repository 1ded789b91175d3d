// Console output pane: CR LF line ends become plain line feeds on the stream.
#include "common/ConsoleOutput.h"

void CConsoleOutput::Append(const std::string& text, Colour) {
    text_ += text;
    for (char c : text)
        if (c != '\r')
            std::fputc(c, stream_);
    std::fflush(stream_);
}
