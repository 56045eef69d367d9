<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>FtpFileModel</name>
    <message>
        <source>File Folder</source>
        <translation>文件夹</translation>
    </message>
    <message>
        <source>File</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>%1 File</source>
        <translation>%1 文件</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>大小</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>Date Modified</source>
        <translation>修改日期</translation>
    </message>
    <message>
        <source>The connection to the instrument was lost.</source>
        <translation>与仪器的连接已断开。</translation>
    </message>
</context>
<context>
    <name>FtpFileModelAdapter</name>
    <message>
        <source>Cancelled.</source>
        <translation>已取消。</translation>
    </message>
    <message>
        <source>Could not open the folder on the instrument.</source>
        <translation>无法打开仪器上的文件夹。</translation>
    </message>
    <message>
        <source>Could not delete the entry on the instrument.</source>
        <translation>无法删除仪器上的条目。</translation>
    </message>
    <message>
        <source>Could not rename the entry on the instrument.</source>
        <translation>无法重命名仪器上的条目。</translation>
    </message>
    <message>
        <source>Could not create the folder on the instrument.</source>
        <translation>无法在仪器上新建文件夹。</translation>
    </message>
    <message>
        <source>Could not download from the instrument.</source>
        <translation>无法从仪器下载。</translation>
    </message>
    <message>
        <source>Could not upload to the instrument.</source>
        <translation>无法上传到仪器。</translation>
    </message>
    <message>
        <source>The instrument&apos;s files are not connected.</source>
        <translation>仪器文件未连接。</translation>
    </message>
    <message>
        <source>The instrument refused the login: its files cannot be shown.</source>
        <translation>仪器拒绝了登录：无法显示其文件。</translation>
    </message>
    <message>
        <source>The instrument could not list &quot;%1&quot;: its files cannot be shown.</source>
        <translation>仪器无法列出“%1”：无法显示其文件。</translation>
    </message>
    <message>
        <source>The connection to the instrument was lost: its files cannot be shown.</source>
        <translation>与仪器的连接已断开：无法显示其文件。</translation>
    </message>
    <message>
        <source>The instrument could not be reached: its files cannot be shown.</source>
        <translation>无法连接到仪器：无法显示其文件。</translation>
    </message>
    <message>
        <source>A new folder cannot be made while the instrument is deleting files. Try again once the deletion has ended.</source>
        <translation>仪器正在删除文件，无法新建文件夹。请在删除结束后重试。</translation>
    </message>
</context>
<context>
    <name>LocalFileJob</name>
    <message>
        <source>no trash folder</source>
        <translation>没有回收站文件夹</translation>
    </message>
    <message>
        <source>Could not move &quot;%1&quot; to the trash: %2</source>
        <translation>无法将“%1”移到回收站：%2</translation>
    </message>
    <message>
        <source>Cancelled: %1 of %2 entries were moved to the trash.</source>
        <translation>已取消：%2 个项目中有 %1 个已移到回收站。</translation>
    </message>
    <message>
        <source>Could not copy &quot;%1&quot;: not enough free space in &quot;%2&quot; (%3 needed, %4 free).</source>
        <translation>无法复制“%1”：“%2”中可用空间不足（需要 %3，可用 %4）。</translation>
    </message>
    <message>
        <source>the copy is incomplete</source>
        <translation>副本不完整</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>已取消。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; does not exist.</source>
        <translation>“%1”不存在。</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; does not exist.</source>
        <translation>文件夹“%1”不存在。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be copied onto itself.</source>
        <translation>“%1”不能复制到其自身。</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be copied or moved into itself.</source>
        <translation>文件夹“%1”不能复制或移动到其自身之中。</translation>
    </message>
    <message>
        <source>Could not move &quot;%1&quot;: %2</source>
        <translation>无法移动“%1”：%2</translation>
    </message>
    <message>
        <source>Could not create the folder &quot;%1&quot;: a file of that name exists.</source>
        <translation>无法创建文件夹“%1”：已存在同名文件。</translation>
    </message>
    <message>
        <source>Could not create the folder &quot;%1&quot;.</source>
        <translation>无法创建文件夹“%1”。</translation>
    </message>
    <message>
        <source>Could not read the folder &quot;%1&quot;.</source>
        <translation>无法读取文件夹“%1”。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a regular file and was not copied.</source>
        <translation>“%1”不是普通文件，未复制。</translation>
    </message>
    <message>
        <source>Could not read &quot;%1&quot;: %2</source>
        <translation>无法读取“%1”：%2</translation>
    </message>
    <message>
        <source>Could not write &quot;%1&quot;: %2</source>
        <translation>无法写入“%1”：%2</translation>
    </message>
    <message>
        <source>Could not write &quot;%1&quot;: a folder of that name exists.</source>
        <translation>无法写入“%1”：已存在同名文件夹。</translation>
    </message>
    <message>
        <source>Could not write &quot;%1&quot;.</source>
        <translation>无法写入“%1”。</translation>
    </message>
    <message>
        <source>Could not remove &quot;%1&quot; after copying it to its new place.</source>
        <translation>已复制到新位置，但无法删除原来的“%1”。</translation>
    </message>
</context>
<context>
    <name>LocalFileModel</name>
    <message>
        <source>(%1 more)</source>
        <translation>（另有 %1 项）</translation>
    </message>
    <message>
        <source>File Folder</source>
        <translation>文件夹</translation>
    </message>
    <message>
        <source>File</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>%1 File</source>
        <translation>%1 文件</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>大小</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>Date Modified</source>
        <translation>修改日期</translation>
    </message>
    <message>
        <source>Copying failed:</source>
        <translation>复制失败：</translation>
    </message>
    <message>
        <source>Moving failed:</source>
        <translation>移动失败：</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a valid name.</source>
        <translation>“%1”不是有效的名称。</translation>
    </message>
    <message>
        <source>Could not rename &quot;%1&quot; to &quot;%2&quot;: %3</source>
        <translation>无法将“%1”重命名为“%2”：%3</translation>
    </message>
</context>
<context>
    <name>LocalFileModelAdapter</name>
    <message>
        <source>Could not rename &quot;%1&quot; to &quot;%2&quot;: %3</source>
        <translation>无法将“%1”重命名为“%2”：%3</translation>
    </message>
    <message>
        <source>Could not create the folder &quot;%1&quot;.</source>
        <translation>无法创建文件夹“%1”。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a program or a desktop entry; the file manager does not start it.</source>
        <translation>“%1”是程序或桌面启动项，文件管理器不会启动它。</translation>
    </message>
    <message>
        <source>No program could open &quot;%1&quot;.</source>
        <translation>没有程序能打开“%1”。</translation>
    </message>
</context>
</TS>
