<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>KvtFile</name>
    <message>
        <source>%1 is damaged: it holds fewer records than its header says.</source>
        <translation>%1 已损坏：记录数少于文件头所述。</translation>
    </message>
    <message>
        <source>%1 is damaged: its record count is negative.</source>
        <translation>%1 已损坏：记录数为负。</translation>
    </message>
    <message>
        <source>%1 is damaged: its records are shorter than their content.</source>
        <translation>%1 已损坏：记录长度小于其内容。</translation>
    </message>
    <message>
        <source>%1 cannot be opened: %2</source>
        <translation>无法打开 %1：%2</translation>
    </message>
    <message>
        <source>%1 cannot be written: %2</source>
        <translation>无法写入 %1：%2</translation>
    </message>
    <message>
        <source>%1 was created by another program during the conversion; it was not replaced.</source>
        <translation>转换期间其他程序创建了 %1，该文件未被替换。</translation>
    </message>
    <message>
        <source>%1 was changed by another program during the conversion; it was not replaced.</source>
        <translation>转换期间其他程序更改了 %1，该文件未被替换。</translation>
    </message>
    <message>
        <source>%1 was changed by another program while the question was open; it was not replaced.</source>
        <translation>询问期间其他程序更改了 %1，该文件未被替换。</translation>
    </message>
    <message>
        <source>%1 was written, but: %2</source>
        <translation>%1 已写入，但：%2</translation>
    </message>
    <message>
        <source>%1 is damaged.</source>
        <translation>%1 已损坏。</translation>
    </message>
    <message>
        <source>%1 is damaged: its settings block is missing.</source>
        <translation>%1 已损坏：缺少设置数据块。</translation>
    </message>
    <message>
        <source>%1 is damaged: record %2 is incomplete.</source>
        <translation>%1 已损坏：第 %2 条记录不完整。</translation>
    </message>
    <message>
        <source>%1 is not a KVT file.</source>
        <translation>%1 不是 KVT 文件。</translation>
    </message>
    <message>
        <source>Another file is being converted.</source>
        <translation>正在转换另一个文件。</translation>
    </message>
    <message>
        <source>No KVT file is loaded.</source>
        <translation>未加载 KVT 文件。</translation>
    </message>
    <message>
        <source>The conversion was cancelled.</source>
        <translation>转换已取消。</translation>
    </message>
    <message>
        <source>%1 is damaged: it holds fewer records than its header says.</source>
        <translation>%1 已损坏：其中的记录少于文件头所述。</translation>
    </message>
    <message>
        <source>%1 is damaged: its record count is negative.</source>
        <translation>%1 已损坏：其记录数为负数。</translation>
    </message>
    <message>
        <source>%1 is damaged: its records are shorter than their content.</source>
        <translation>%1 已损坏：其记录短于记录内容。</translation>
    </message>
    <message>
        <source>%1 is not a regular file.</source>
        <translation>%1 不是普通文件。</translation>
    </message>
    <message>
        <source>%1 is the file being converted.</source>
        <translation>%1 就是正在转换的文件。</translation>
    </message>
    <message>
        <source>a file appeared under the name meanwhile</source>
        <translation>其间另有文件占用了该名称</translation>
    </message>
    <message>
        <source>the file under the name was changed meanwhile</source>
        <translation>其间该名称下的文件已被更改</translation>
    </message>
    <message>
        <source>the file under the name was changed meanwhile; it is kept as %1</source>
        <translation>其间该名称下的文件已被更改；它保留为 %1</translation>
    </message>
    <message>
        <source>the permissions of the earlier file could not be kept: %1</source>
        <translation>无法保留原文件的权限：%1</translation>
    </message>
    <message>
        <source>the file is not open</source>
        <translation>文件未打开</translation>
    </message>
    <message>
        <source>its hidden copy %1 could not be removed: %2</source>
        <translation>无法删除其隐藏副本 %1：%2</translation>
    </message>
    <message>
        <source>the earlier file could not be removed and stays as %1: %2</source>
        <translation>无法删除原文件，它保留为 %1：%2</translation>
    </message>
    <message>
        <source>closing it failed: %1</source>
        <translation>关闭文件失败：%1</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source> already exists, do you want to replace it?</source>
        <translation> 已存在，是否替换？</translation>
    </message>
    <message>
        <source>A format transfer is running, please wait.</source>
        <translation>正在进行格式转换，请稍候。</translation>
    </message>
    <message>
        <source>Format transfer failed!</source>
        <translation>格式转换失败！</translation>
    </message>
    <message>
        <source>Format transfer cancelled.</source>
        <translation>格式转换已取消。</translation>
    </message>
    <message>
        <source>Format transfer success!</source>
        <translation>格式转换成功！</translation>
    </message>
    <message>
        <source>KVT file format transfer...</source>
        <translation>KVT 文件格式转换...</translation>
    </message>
</context>
<context>
    <name>Store</name>
    <message>
        <source>A measurable item is required to be selected. Please resetting!</source>
        <translation>至少需要选择一个测量项，请重新设置！</translation>
    </message>
    <message>
        <source>Insufficient space in the instrument, storage stoped!</source>
        <translation>仪器存储空间不足，存储已停止！</translation>
    </message>
    <message>
        <source>Space is insufficient, please reserve a certain space to try again.</source>
        <translation>空间不足，请预留一定空间后重试。</translation>
    </message>
    <message>
        <source>Stop time cannot be less than storage interval. Please resetting!</source>
        <translation>停止时间不能小于存储间隔，请重新设置！</translation>
    </message>
    <message>
        <source>Storage interval cannot be less than update rate. Please resetting!</source>
        <translation>存储间隔不能小于更新率，请重新设置！</translation>
    </message>
    <message>
        <source>Storage space is full. Please resetting!</source>
        <translation>存储空间已满，请重新设置！</translation>
    </message>
    <message>
        <source>Storage will be stopped, determined to perform it?</source>
        <translation>存储将被停止，确定执行吗？</translation>
    </message>
    <message>
        <source>Store Failed</source>
        <translation>存储失败</translation>
    </message>
    <message>
        <source>The log file %1 cannot be created: %2</source>
        <translation>无法创建记录文件 %1：%2</translation>
    </message>
    <message>
        <source>The log file %1 was moved or renamed by another program; storage stopped. The rows written so far are in %2.</source>
        <translation>记录文件 %1 已被其他程序移动或重命名，存储已停止。已写入的数据行在 %2 中。</translation>
    </message>
    <message>
        <source>The log file %1 was moved or renamed by another program; storage stopped. The rows written so far are in the moved file.</source>
        <translation>记录文件 %1 已被其他程序移动或重命名，存储已停止。已写入的数据行在移动后的文件中。</translation>
    </message>
    <message>
        <source>The log file %1 no longer exists; storage stopped. The rows written so far could not be kept.</source>
        <translation>记录文件 %1 已不存在，存储已停止。已写入的数据行未能保留。</translation>
    </message>
    <message>
        <source>The log file %1 no longer exists; storage stopped. The rows written so far are kept in %2.</source>
        <translation>记录文件 %1 已不存在，存储已停止。已写入的数据行保存在 %2 中。</translation>
    </message>
    <message>
        <source>The log file %1 was emptied or written over by another program; storage stopped. The rows written so far could not be kept.</source>
        <translation>记录文件 %1 已被其他程序清空或覆盖，存储已停止。已写入的数据行未能保留。</translation>
    </message>
    <message>
        <source>The log file %1 was emptied or written over by another program; storage stopped. The rows written so far are kept in %2.</source>
        <translation>记录文件 %1 已被其他程序清空或覆盖，存储已停止。已写入的数据行保存在 %2 中。</translation>
    </message>
    <message>
        <source>UnKnown error from instrucment!</source>
        <translation>仪器返回未知错误！</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>The log folder %1 cannot be created.</source>
        <translation>无法创建记录文件夹 %1。</translation>
    </message>
    <message>
        <source>The log file %1 cannot be written: %2</source>
        <translation>无法写入记录文件 %1：%2</translation>
    </message>
    <message>
        <source>its disk is no longer mounted there</source>
        <translation>其所在的磁盘已不再挂载于该处</translation>
    </message>
    <message>
        <source>The log file %1 cannot be reached: %2; storage stopped. The rows written so far are in it.</source>
        <translation>无法访问记录文件 %1：%2，存储已停止。已写入的数据行保存在该文件中。</translation>
    </message>
    <message>
        <source>The log file %1 cannot keep up with the measurements; storage stopped. The rows written so far are in it.</source>
        <translation>记录文件 %1 的写入跟不上测量，存储已停止。已写入的数据行保存在该文件中。</translation>
    </message>
    <message>
        <source>The log file %1 was replaced by another file; storage stopped. The rows written so far could not be kept.</source>
        <translation>记录文件 %1 已被其他文件替换，存储已停止。已写入的数据行未能保留。</translation>
    </message>
    <message>
        <source>The log file %1 was replaced by another file; storage stopped. The rows written so far are kept in %2.</source>
        <translation>记录文件 %1 已被其他文件替换，存储已停止。已写入的数据行保存在 %2 中。</translation>
    </message>
</context>
<context>
    <name>StoreSettingsWidget</name>
    <message>
        <source>ALL OFF</source>
        <translation>全部关闭</translation>
    </message>
    <message>
        <source>ALL ON</source>
        <translation>全部开启</translation>
    </message>
    <message>
        <source>Basic Items</source>
        <translation>基本项目</translation>
    </message>
    <message>
        <source>Control Mode</source>
        <translation>控制模式</translation>
    </message>
    <message>
        <source>Control Settings</source>
        <translation>控制设置</translation>
    </message>
    <message>
        <source>Count</source>
        <translation>次数</translation>
    </message>
    <message>
        <source>Element</source>
        <translation>元件</translation>
    </message>
    <message>
        <source>Element 1</source>
        <translation>元件1</translation>
    </message>
    <message>
        <source>Element 2</source>
        <translation>元件2</translation>
    </message>
    <message>
        <source>Element 3</source>
        <translation>元件3</translation>
    </message>
    <message>
        <source>Harmonic Items</source>
        <translation>谐波项目</translation>
    </message>
    <message>
        <source>Interval</source>
        <translation>间隔</translation>
    </message>
    <message>
        <source>Item Settings</source>
        <translation>项目设置</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>手动</translation>
    </message>
    <message>
        <source>Numerical List</source>
        <translation>数值列表</translation>
    </message>
    <message>
        <source>Project</source>
        <translation>项目</translation>
    </message>
    <message>
        <source>Quick Selection</source>
        <translation>快速选择</translation>
    </message>
    <message>
        <source>Stop Time</source>
        <translation>停止时间</translation>
    </message>
    <message>
        <source>Store Settings</source>
        <translation>存储设置</translation>
    </message>
    <message>
        <source>Timer</source>
        <translation>定时</translation>
    </message>
    <message>
        <source>Wave List</source>
        <translation>波形列表</translation>
    </message>
    <message>
        <source>Wave Project</source>
        <translation>波形项目</translation>
    </message>
</context>
</TS>
