<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>KvtFile</name>
    <message>
        <source>%1 cannot be opened: %2</source>
        <translation>无法打开 %1：%2</translation>
    </message>
    <message>
        <source>%1 cannot be written: %2</source>
        <translation>无法写入 %1：%2</translation>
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
        <source>Format transfer success!</source>
        <translation>格式转换成功！</translation>
    </message>
    <message>
        <source>KVT file format transfer...</source>
        <translation>KVT 文件格式转换...</translation>
    </message>
</context>
</TS>
