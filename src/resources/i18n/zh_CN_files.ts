<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>Ftp</name>
    <message>
        <source>The clean-up was not waited for:</source>
        <translation>未等待清理完成：</translation>
    </message>
    <message>
        <source>The disk did not answer:</source>
        <translation>磁盘没有响应：</translation>
    </message>
    <message>
        <source>this folder was left there: %1</source>
        <translation>此文件夹留在了磁盘上：%1</translation>
    </message>
    <message>
        <source>%1 was left there, with the folders made in it (%2 in all; each is named in the program's log)</source>
        <translation>%1 及其中新建的文件夹留在了磁盘上（共 %2 个；每个文件夹都记录在程序日志中）</translation>
    </message>
    <message>
        <source>folders were left there in %1 (%2 in all; each is named in the program's log)</source>
        <translation>%1 中留下了文件夹（共 %2 个；每个文件夹都记录在程序日志中）</translation>
    </message>
</context>
<context>
    <name>FtpClient</name>
    <message>
        <source>Aborted.</source>
        <translation>已中止。</translation>
    </message>
    <message>
        <source>Invalid argument: a name may not hold a line break, a NUL character or a character that is not a single byte.</source>
        <translation>参数无效：名称不能包含换行符、NUL 字符或非单字节字符。</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>未连接</translation>
    </message>
    <message>
        <source>Unknown command</source>
        <translation>未知命令</translation>
    </message>
    <message>
        <source>Connecting to host failed:
%1</source>
        <translation>连接主机失败：
%1</translation>
    </message>
    <message>
        <source>Login failed:
%1</source>
        <translation>登录失败：
%1</translation>
    </message>
    <message>
        <source>Listing directory failed:
%1</source>
        <translation>列出目录失败：
%1</translation>
    </message>
    <message>
        <source>Changing directory failed:
%1</source>
        <translation>切换目录失败：
%1</translation>
    </message>
    <message>
        <source>Removing file failed:
%1</source>
        <translation>删除文件失败：
%1</translation>
    </message>
    <message>
        <source>Creating directory failed:
%1</source>
        <translation>创建目录失败：
%1</translation>
    </message>
    <message>
        <source>Removing directory failed:
%1</source>
        <translation>删除目录失败：
%1</translation>
    </message>
    <message>
        <source>Renaming file failed:
%1</source>
        <translation>重命名文件失败：
%1</translation>
    </message>
    <message>
        <source>The server closed the connection.</source>
        <translation>服务器关闭了连接。</translation>
    </message>
    <message>
        <source>The server did not answer within %1 s.</source>
        <translation>服务器在 %1 秒内没有应答。</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>未知错误</translation>
    </message>
    <message>
        <source>The server sent a reply line longer than %1 bytes.</source>
        <translation>服务器发送的应答行超过 %1 字节。</translation>
    </message>
    <message>
        <source>The server sent a reply longer than %1 bytes.</source>
        <translation>服务器发送的应答超过 %1 字节。</translation>
    </message>
    <message>
        <source>Downloading file failed:
%1</source>
        <translation>下载文件失败：
%1</translation>
    </message>
    <message>
        <source>Uploading file failed:
%1</source>
        <translation>上传文件失败：
%1</translation>
    </message>
    <message>
        <source>The file to send cannot be read.</source>
        <translation>无法读取要发送的文件。</translation>
    </message>
    <message>
        <source>The server ended the transfer after %1 bytes.</source>
        <translation>服务器在 %1 字节后结束了传输。</translation>
    </message>
    <message>
        <source>The listing is longer than %1 bytes.</source>
        <translation>目录列表超过 %1 字节。</translation>
    </message>
    <message>
        <source>The server sent more than the file's %1 bytes.</source>
        <translation>服务器发送的数据超过文件的 %1 字节。</translation>
    </message>
    <message>
        <source>The server closed the data connection after %1 bytes.</source>
        <translation>服务器在 %1 字节后关闭了数据连接。</translation>
    </message>
    <message>
        <source>Received %1 of the file's %2 bytes.</source>
        <translation>只收到文件 %2 字节中的 %1 字节。</translation>
    </message>
    <message>
        <source>The listing did not end within %1 s.</source>
        <translation>目录列表未在 %1 秒内结束。</translation>
    </message>
</context>
<context>
    <name>FtpRecursiveListHelper</name>
    <message>
        <source>Listing failed: more than %1 files and folders.</source>
        <translation>列出目录失败：文件和文件夹超过 %1 个。</translation>
    </message>
    <message>
        <source>Listing failed: folders nested deeper than %1 levels.</source>
        <translation>列出目录失败：文件夹嵌套超过 %1 层。</translation>
    </message>
</context>
</TS>
