<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>FileExplorer</name>
    <message>
        <source> already exists, do you want to replace it?</source>
        <translation> 已存在，是否替换？</translation>
    </message>
    <message>
        <source>&quot;, file is in use!</source>
        <translation>”，文件正在使用中！</translation>
    </message>
    <message>
        <source>*.*</source>
        <translation>*.*</translation>
    </message>
    <message>
        <source>*.BMP</source>
        <translation>*.BMP</translation>
    </message>
    <message>
        <source>*.CSV</source>
        <translation>*.CSV</translation>
    </message>
    <message>
        <source>*.INI</source>
        <translation>*.INI</translation>
    </message>
    <message>
        <source>*.JPG</source>
        <translation>*.JPG</translation>
    </message>
    <message>
        <source>*.KVT</source>
        <translation>*.KVT</translation>
    </message>
    <message>
        <source>*.MAT</source>
        <translation>*.MAT</translation>
    </message>
    <message>
        <source>*.PNG</source>
        <translation>*.PNG</translation>
    </message>
    <message>
        <source>*.TXT</source>
        <translation>*.TXT</translation>
    </message>
    <message>
        <source>Are you sure you want to delete this file?</source>
        <translation>确定要删除该文件吗？</translation>
    </message>
    <message>
        <source>Are you sure you want to move the selected items to the trash?</source>
        <translation>确定要将所选项目移到回收站吗？</translation>
    </message>
    <message>
        <source>Moving to the trash...</source>
        <translation>正在移到回收站...</translation>
    </message>
    <message>
        <source>Can not delete &quot;</source>
        <translation>无法删除“</translation>
    </message>
    <message>
        <source>Can not rename &quot;</source>
        <translation>无法重命名“</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>备注</translation>
    </message>
    <message>
        <source>Copying...</source>
        <translation>正在复制...</translation>
    </message>
    <message>
        <source>Cancelling...</source>
        <translation>正在取消...</translation>
    </message>
    <message>
        <source>Stop waiting</source>
        <translation>停止等待</translation>
    </message>
    <message>
        <source>Could not create a folder for the downloaded files.</source>
        <translation>无法为下载的文件创建文件夹。</translation>
    </message>
    <message>
        <source>Not downloaded: %1</source>
        <translation>未下载：%1</translation>
    </message>
    <message>
        <source>Nothing was converted.</source>
        <translation>未转换任何文件。</translation>
    </message>
    <message>
        <source>Can not delete while a transfer is running.</source>
        <translation>传输进行中，无法删除。</translation>
    </message>
    <message>
        <source>Could not find &quot;%1&quot;.Please check the spelling and try again.</source>
        <translation>找不到“%1”。请检查拼写后重试。</translation>
    </message>
    <message>
        <source>Desktop</source>
        <translation>桌面</translation>
    </message>
    <message>
        <source>Disk</source>
        <translation>磁盘</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Favorites</source>
        <translation>收藏夹</translation>
    </message>
    <message>
        <source>Last Modified</source>
        <translation>修改时间</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Prohibit uploading of external files to the device.</source>
        <translation>禁止将外部文件上传到仪器。</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>存储</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>大小</translation>
    </message>
    <message>
        <source>A name cannot contain any of the characters \ / : * ? &quot; &lt; &gt; |.</source>
        <translation>名称不能包含以下任何字符：\ / : * ? &quot; &lt; &gt; |。</translation>
    </message>
    <message>
        <source>A name cannot be longer than 100 characters.</source>
        <translation>名称不能超过 100 个字符。</translation>
    </message>
    <message>
        <source>A name cannot begin or end with a dot.</source>
        <translation>名称不能以点号开头或结尾。</translation>
    </message>
    <message>
        <source>The name is invalid. Please enter it again!</source>
        <translation>名称无效，请重新输入！</translation>
    </message>
    <message>
        <source>This cannot be done in the current state!</source>
        <translation>当前状态下无法执行此操作！</translation>
    </message>
    <message>
        <source>This operation is not allowed in the current directory!</source>
        <translation>当前目录下不允许此操作！</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>items selected</source>
        <translation>个项目已选择</translation>
    </message>
    <message>
        <source>new Folder</source>
        <translation>新建文件夹</translation>
    </message>
    <message>
        <source>new Folder(%1)</source>
        <translation>新建文件夹(%1)</translation>
    </message>
    <message>
        <source>... and %1 more.</source>
        <translation>……还有 %1 项。</translation>
    </message>
    <message>
        <source>Computer</source>
        <translation>计算机</translation>
    </message>
    <message>
        <source>FileExplorer</source>
        <translation>文件管理器</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>筛选</translation>
    </message>
    <message>
        <source>Instrument</source>
        <translation>仪器</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>刷新</translation>
    </message>
    <message>
        <source>Sort</source>
        <translation>排序</translation>
    </message>
    <message>
        <source>View</source>
        <translation>视图</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>File Manager is not available in USB/GPIB mode!</source>
        <translation>USB/GPIB 模式下不能使用文件管理器！</translation>
    </message>
</context>
<context>
    <name>ViewFrame</name>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>重命名</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>剪切</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>复制</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>粘贴</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Mkdir</source>
        <translation>新建文件夹</translation>
    </message>
    <message>
        <source>Format transfer</source>
        <translation>格式转换</translation>
    </message>
</context>
</TS>
