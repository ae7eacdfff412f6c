#pragma once

#include <QString>

// What "chekprint --preview" prints for the default sample below its brightness line, with
// parts 1 and 3 tall as at start; the preview window reads out the same.
inline const QString kDefaultPreviewParts = QStringLiteral("1 часть чека, шрифт высокий\n"
                                                           "|  ООО \"ОБРАЗЕЦ\" |\n"
                                                           "2 часть чека, шрифт обычный\n"
                                                           "|\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\|\n"
                                                           "|ОТД1     *400.00|\n"
                                                           "|ОТД2   *13000.00|\n"
                                                           "|\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\\|\n"
                                                           "3 часть чека, шрифт высокий\n"
                                                           "|ИТОГ   *13400.00|\n"
                                                           "4 часть чека, шрифт обычный\n"
                                                           "|20:44   20.08.08|\n"
                                                           "|КАССИР1  N2     |\n"
                                                           "|ТАЛИР N1234567  |\n"
                                                           "|ИНН 123456789000|\n"
                                                           "| <ПФП 00000013> |\n"
                                                           "|     СПАСИБО    |\n");
