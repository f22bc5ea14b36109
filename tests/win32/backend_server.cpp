// The Windows side of the Wine test: the platform layer's Qt-free Win32 sources linked into one
// Windows program (so each of their calls must resolve in its import library) with the
// executable's resources. Under Wine it serves one request a line on standard input, in UTF-8,
// fields separated by tabs, and answers each on one line of standard output:
//   mci BUFFER COMMAND     -> RESULT BUFFER   (BUFFER in hex: the answer buffer before and after)
//   shell ADDRESS [FOLDER] -> RESULT
//   taskbar EXSTYLE SHOWN  -> EXSTYLE VISIBLE (a borderless top-level window, style in hex)
#include "mci_win.h"
#include "shell_win.h"
#include "taskbar_native.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <iostream>
#include <string>
#include <vector>
#include <windows.h>

namespace {

std::vector<std::string> split(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

std::u16string wide(const std::string& utf8)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring text(std::size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), text.data(), size);
    return {text.begin(), text.end()};
}

std::string hex(const std::vector<char>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        text += digits[(unsigned char)c >> 4];
        text += digits[(unsigned char)c & 15];
    }
    return text;
}

std::vector<char> unhex(const std::string& text)
{
    std::vector<char> bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(char(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string send_mci(const std::vector<std::string>& fields)
{
    std::vector<char> buffer = unhex(fields.at(1));
    const int result
        = kalv::platform::mci_send(wide(fields.at(2)).c_str(), buffer.data(), unsigned(buffer.size()));
    return std::to_string(result) + '\t' + hex(buffer);
}

std::string open_address(const std::vector<std::string>& fields)
{
    const std::u16string address = wide(fields.at(1));
    const std::u16string folder = fields.size() > 2 ? wide(fields[2]) : std::u16string();
    return std::to_string(
        kalv::platform::shell_open(address.c_str(), fields.size() > 2 ? folder.c_str() : nullptr, nullptr));
}

std::string keep_out_of_taskbar(const std::vector<std::string>& fields)
{
    const DWORD ex_style = DWORD(std::stoul(fields.at(1), nullptr, 16));
    const HWND window = CreateWindowExW(ex_style, L"STATIC", L"viewer", WS_POPUP, 0, 0, 320, 200, nullptr,
        nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window)
        return "no window";
    if (fields.at(2) == "1")
        ShowWindow(window, SW_SHOW);
    kalv::platform::native::win32_keep_out_of_taskbar(window);
    char answer[64];
    std::snprintf(answer, sizeof answer, "%lx\t%d", (unsigned long)GetWindowLongPtrW(window, GWL_EXSTYLE),
        IsWindowVisible(window) ? 1 : 0);
    DestroyWindow(window);
    return answer;
}

std::string serve(const std::string& line)
{
    const std::vector<std::string> fields = split(line);
    if (fields[0] == "mci" && fields.size() == 3)
        return send_mci(fields);
    if (fields[0] == "shell" && fields.size() >= 2)
        return open_address(fields);
    if (fields[0] == "taskbar" && fields.size() == 3)
        return keep_out_of_taskbar(fields);
    return "unknown request";
}

} // namespace

int main()
{
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    for (std::string line; std::getline(std::cin, line);)
        std::cout << serve(line) << '\n' << std::flush;
    return 0;
}
