/*
 * Returns fixed, input-free Japanese HTML pages (UTF-8) for a server error, a missing page and
 * maintenance. Each call builds a new string, so every answer of one kind is byte-identical.
 */
#include "tools/sample-site/error_pages.h"

namespace tovaro::sample_site {

std::string ServerErrorBody()
{
    return "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n<title>500 | トヴァロ</title>\n"
           "</head>\n<body>\n<p>ただいまアクセスが集中しています。しばらくしてから再度お試しください。</p>\n</body>\n</html>\n";
}

std::string NotFoundBody()
{
    return "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n<title>404 | トヴァロ</title>\n"
           "</head>\n<body>\n<p>お探しのページは見つかりませんでした。</p>\n</body>\n</html>\n";
}

std::string MaintenanceBody()
{
    return "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n<title>メンテナンス中 | トヴァロ</title>\n"
           "</head>\n<body>\n<p>ただいまメンテナンス中です。終了までしばらくお待ちください。</p>\n</body>\n</html>\n";
}

} // namespace tovaro::sample_site
