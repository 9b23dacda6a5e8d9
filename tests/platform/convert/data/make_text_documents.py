#!/usr/bin/python3
# Writes the text and PostScript documents the conversion tests print, as
# the programs that make them write them. Python's standard library only.
#
#   letter-*.txt        a two-page letter: a form feed between the pages,
#                       in UTF-8, UTF-8 with a BOM, GBK, GB2312, and UTF-16
#                       as Notepad saves "Unicode" (little-endian, BOM, CR LF)
#   three-pages.txt     form feeds at a line's start, inside a line and at
#                       the end (which starts no page of its own)
#   big5.txt            a traditional-Chinese letter in Big5
#   gb18030.txt         the same letter, simplified, in GB18030
#   line-end.txt        one line end and nothing else
#   blanks.txt          spaces, a tab and line ends
#   commented.ps        PostScript whose first line is a comment, not "%!",
#                       as Ghostscript's own resource files begin
#   no-page.ps          valid PostScript that draws no page
import os

HERE = os.path.dirname(os.path.abspath(__file__))

PAGE_ONE = "尊敬的客户：\n  您好！第一页是报价单。\nPage one: the offer.\n"
PAGE_TWO = "第二页：付款方式与交货日期。\nPage two: payment and delivery.\n"
LETTER = PAGE_ONE + "\f" + PAGE_TWO

TRADITIONAL = ("敬啟者：\n茲寄上本公司最新報價單，請查收。如有任何疑問，歡迎隨時與我們聯繫。\n"
               "此致\n敬禮\n台北市信義區 業務部 陳先生\n")
SIMPLIFIED = ("尊敬的客户：\n现寄上本公司最新报价单，请查收。如有任何疑问，欢迎随时与我们联系。\n"
              "此致\n敬礼\n北京市朝阳区 业务部 王先生\n")

COMMENTED_PS = """% Copyright (C) 2001-2023 Artifex Software, Inc.
% All Rights Reserved.
%
% A test page: a black box near the top left of the page.
/Helvetica findfont 24 scalefont setfont
72 700 moveto (Commented PostScript) show
newpath 72 600 moveto 300 600 lineto 300 650 lineto 72 650 lineto closepath fill
showpage
"""

NO_PAGE_PS = """%!PS-Adobe-3.0
% A procedure set: it defines, and draws nothing.
/box { newpath moveto 10 0 rlineto 0 10 rlineto -10 0 rlineto closepath } bind def
/greet { (hello) pop } def
"""


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(data)


def crlf(text):
    return text.replace("\n", "\r\n")


write("letter-utf8.txt", LETTER.encode("utf-8"))
write("letter-utf8-bom.txt", b"\xef\xbb\xbf" + crlf(LETTER).encode("utf-8"))
write("letter-gbk.txt", crlf(LETTER).encode("gbk"))
write("letter-gb2312.txt", crlf(LETTER).encode("gb2312"))
write("letter-utf16.txt", b"\xff\xfe" + crlf(LETTER).encode("utf-16-le"))
write("three-pages.txt", ("one\n\ftwo\nstill two\fthree\n\f").encode("utf-8"))
write("big5.txt", crlf(TRADITIONAL).encode("big5"))
write("gb18030.txt", crlf(SIMPLIFIED).encode("gb18030"))
write("line-end.txt", b"\r\n")
write("blanks.txt", b"  \t \r\n\r\n   \r\n")
write("commented.ps", COMMENTED_PS.encode("ascii"))
write("no-page.ps", NO_PAGE_PS.encode("ascii"))
