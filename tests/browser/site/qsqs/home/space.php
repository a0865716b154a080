<html style="height:100%"><head><title>相册</title></head>
<body style="margin:0;background:#00ffff">
<a href="javascript:copytext('http://ignored/before.jpg')">x</a>
<!--pic_start--><div><a href="#" onclick="copytext('http://img.example/photo/2010/X.jpg');return false">复制</a></div><!--pic_end-->
</body></html>
