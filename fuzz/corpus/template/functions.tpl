#define bydayslist
@assign @statdate x
@statdate @statdateday.@statdatemonth.@statdateyear @datemessages @lineday @num
#end
#define bydayofweeklist
@scale @dowmsgs 1 3 100
@convsize @dowmsgs 3
@length @n  @dayofweek
@dayofweek @dowmsgs @linedow @n
#end
#define topsizeslist
@addf @x abc
@addb @x @x
@center @username 11
@destroy @rightpad
@rightpad @username 20
@linesize @x@nothing
#end
#define bytimefooter
@curhour:@curmin:@cursec @curday.@curmonth.@curyear
#end
#define x
a
#define y
b
#end
